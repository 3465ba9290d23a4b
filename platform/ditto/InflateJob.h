#pragma once

#include "ZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <string>

namespace ditto {

// A piece of a file entry's data, inflated into a buffer that belongs to the
// worker that made it; given back to it once written.
struct InflatedPiece {
    char* data = nullptr;
    size_t size = 0;
    void* owner = nullptr; // the worker, opaque outside the pool
};

// One file entry, inflated by a worker of an InflatePool while the writing
// thread may still be at earlier entries. The first three fields are set
// before the job is handed out and only read afterwards; the rest belong to
// the pool's lock.
struct InflateJob {
    std::string name; // the raw entry name, for messages
    uint64_t size = 0;
    ZipEntryPosition position;

    std::deque<InflatedPiece> ready; // inflated, in order, not yet taken
    bool done = false;               // nothing more will come
    bool complete = false;           // done, and the data was read whole and checked
    bool stop = false;               // the writer wants no more of it
    std::string failure;             // done, why not complete (empty: stopped, or nothing to say)
    std::exception_ptr thrown;       // what stopped the worker in the middle of it
};

} // namespace ditto
