/*
 * Maps opaque handles to shared sessions. Each session holds a random cookie, the rights and
 * username granted so far, and a count of the handles that name it. create makes a session with
 * one handle, internalize adds another handle to an existing session from its external form, and
 * release drops a handle and erases the session along with its last one. Every table is guarded by
 * one mutex.
 */
#include "Registry.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/random.h>
#include <unordered_map>

namespace security::registry {
namespace {

using Cookie = std::array<unsigned char, 16>;

// External form: magic, session id, and a random cookie so that a guessed or
// stale session id names nothing.
constexpr unsigned char kMagic[8] = {'T', 'A', 'u', 't', 'h', 'X', 'F', 1};
// Layout: bytes 0–7 are the magic, 8–15 the session id in host byte order, and 16–31 the cookie,
// 32 bytes in all.
constexpr size_t kIdOffset = sizeof kMagic;
constexpr size_t kCookieOffset = kIdOffset + sizeof(uint64_t);
static_assert(kCookieOffset + sizeof(Cookie) == kAuthorizationExternalFormLength);

struct Session {
    Cookie cookie{};
    Held held;
    // The number of live handles on this session; when it reaches 0 the session is erased.
    unsigned references = 0;
};

Cookie randomCookie() {
    Cookie c;
    size_t got = 0;
    while (got < c.size()) {
        ssize_t n = ::getrandom(c.data() + got, c.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 or any error other than EINTR throws; guarded turns that into
        // errAuthorizationInternal.
        if (n <= 0) throw std::runtime_error("getrandom failed");
        got += static_cast<size_t>(n);
    }
    return c;
}

// Every byte difference is ORed together instead of stopping at the first mismatch, so the time
// taken does not depend on where the cookies differ.
bool sameCookie(const unsigned char* a, const Cookie& b) {
    unsigned char diff = 0;
    for (size_t i = 0; i < b.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::mutex mutex;
std::map<uint64_t, Session> sessions;
std::unordered_map<uintptr_t, uint64_t> references;  // handle -> session id
// Each create takes the next id, so an id is not given again while this counter runs.
uint64_t lastSession = 0;
uintptr_t lastHandle = 0;

uintptr_t handleOf(AuthorizationRef ref) { return reinterpret_cast<uintptr_t>(ref); }

Session* sessionOf(AuthorizationRef ref) {
    auto r = references.find(handleOf(ref));
    if (r == references.end()) return nullptr;
    return &sessions.at(r->second);
}

// Handles are never 0 and not reused until the counter wraps around.
AuthorizationRef newReference(uint64_t session) {
    do {
        // Skips 0 so a handle is never NULL, and after a wrap-around skips handles still in use.
        ++lastHandle;
    } while (lastHandle == 0 || references.count(lastHandle) != 0);
    references.emplace(lastHandle, session);
    ++sessions.at(session).references;
    return reinterpret_cast<AuthorizationRef>(lastHandle);
}

}  // namespace

AuthorizationRef create() {
    // Obtained before the lock is taken, so a slow getrandom does not hold up other calls.
    Cookie cookie = randomCookie();
    std::lock_guard<std::mutex> lock(mutex);
    uint64_t id = ++lastSession;
    sessions[id].cookie = cookie;
    // If recording the handle throws, the session just added is removed, so no session is left
    // with zero references.
    try {
        return newReference(id);
    } catch (...) {
        sessions.erase(id);
        throw;
    }
}

bool live(AuthorizationRef ref) {
    std::lock_guard<std::mutex> lock(mutex);
    return references.count(handleOf(ref)) != 0;
}

bool release(AuthorizationRef ref, bool destroyRights) {
    std::lock_guard<std::mutex> lock(mutex);
    auto r = references.find(handleOf(ref));
    if (r == references.end()) return false;
    auto s = sessions.find(r->second);
    references.erase(r);
    // Clears the rights and username for the whole session, so other handles still sharing it lose
    // them too.
    if (destroyRights) s->second.held = Held{};
    // For example, create gives a count of 1 and internalize raises it to 2. Releasing one handle
    // leaves 1, and the session stays.
    if (--s->second.references == 0) sessions.erase(s);
    return true;
}

std::optional<Held> held(AuthorizationRef ref) {
    std::lock_guard<std::mutex> lock(mutex);
    Session* s = sessionOf(ref);
    if (s == nullptr) return std::nullopt;
    return s->held;
}

bool grant(AuthorizationRef ref, const std::vector<std::string>& rights, const std::string* username) {
    std::lock_guard<std::mutex> lock(mutex);
    Session* s = sessionOf(ref);
    if (s == nullptr) return false;
    // The new rights are added to those already held; nothing is removed. The username is replaced
    // only when one is given.
    s->held.rights.insert(rights.begin(), rights.end());
    if (username != nullptr) s->held.username = *username;
    return true;
}

bool externalize(AuthorizationRef ref, AuthorizationExternalForm& form) {
    std::lock_guard<std::mutex> lock(mutex);
    auto r = references.find(handleOf(ref));
    if (r == references.end()) return false;
    const Session& s = sessions.at(r->second);
    std::memcpy(form.bytes, kMagic, sizeof kMagic);
    std::memcpy(form.bytes + kIdOffset, &r->second, sizeof r->second);
    std::memcpy(form.bytes + kCookieOffset, s.cookie.data(), s.cookie.size());
    return true;
}

AuthorizationRef internalize(const AuthorizationExternalForm& form) {
    // The magic is checked before the lock is taken; a form without it is refused at once.
    if (std::memcmp(form.bytes, kMagic, sizeof kMagic) != 0) return nullptr;
    uint64_t id;
    std::memcpy(&id, form.bytes + kIdOffset, sizeof id);
    std::lock_guard<std::mutex> lock(mutex);
    auto s = sessions.find(id);
    if (s == sessions.end()) return nullptr;
    const auto* cookie = reinterpret_cast<const unsigned char*>(form.bytes + kCookieOffset);
    // A wrong cookie returns NULL just like an unknown id, so the caller cannot tell which check
    // failed.
    if (!sameCookie(cookie, s->second.cookie)) return nullptr;
    // Each successful call adds a new handle and raises the session's count.
    return newReference(id);
}

}  // namespace security::registry
