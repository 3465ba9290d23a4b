// Shell.kpx: runs commands through /bin/sh.
//
// Mode 0 (the default) runs a command to its end; ReadAll then gives its
// standard output and error, and Result its exit status. Modes 1 and 2 are
// minimal: Execute starts the command and returns, Poll, ReadAll and Result
// collect what has come so far (Result is -1 until the command ends), and in
// mode 2 Write and WriteLine feed its standard input. No events are raised.
// Canonical is kept but changes nothing. Write, WriteLine and Poll do nothing
// when no command is running; Close kills a running command.

#include "FrameworkPlugin.h"
#include "ShellProcess.h"

#include <cstddef>
#include <new>
#include <string>

using plugin_frame::ClassRecord;
using plugin_frame::Function;
using framework_plugin::InstanceData;

namespace {

struct ShellState {
    ShellProcess process;
    bool canonical = false;
};

struct ShellFields {
    ShellState* state;
    int32_t mode; // read by the host directly: Mode has no getter function
};

extern PluginClassRecord shellClass;

ShellFields* fields(HostObject self) { return InstanceData<ShellFields>(self, shellClass); }

ShellState* state(HostObject self)
{
    ShellFields* f = fields(self);
    return f ? f->state : nullptr;
}

std::string text(HostString* s) { return std::string(HostStringText(s), static_cast<size_t>(HostStringLength(s))); }

void shellInit(HostObject self)
{
    if (ShellFields* f = fields(self))
        f->state = new (std::nothrow) ShellState;
}

void shellExit(HostObject self)
{
    if (ShellFields* f = fields(self)) {
        delete f->state;
        f->state = nullptr;
    }
}

void run(HostObject self, std::string const& command)
{
    ShellState* s = state(self);
    if (!s)
        return;
    int32_t const mode = fields(self)->mode;
    if (s->process.start(command, mode == 2) && mode == 0)
        s->process.wait();
}

void execute(HostObject self, HostString* command) { run(self, text(command)); }

void executeWithParameters(HostObject self, HostString* command, HostString* parameters)
{
    run(self, text(command) + " " + text(parameters));
}

HostString* readAll(HostObject self)
{
    ShellState* s = state(self);
    if (!s)
        return nullptr;
    s->process.pump(0);
    std::string const out = s->process.takeOutput();
    return BuildHostString(out.data(), static_cast<int32_t>(out.size()), kEncodingUTF8);
}

void write(HostObject self, HostString* data)
{
    if (ShellState* s = state(self))
        s->process.write(std::string_view(HostStringText(data), static_cast<size_t>(HostStringLength(data))));
}

void writeLine(HostObject self, HostString* data)
{
    if (ShellState* s = state(self))
        s->process.write(text(data) + "\n");
}

void close(HostObject self)
{
    if (ShellState* s = state(self))
        s->process.terminate();
}

void poll(HostObject self)
{
    if (ShellState* s = state(self))
        s->process.pump(0);
}

int32_t resultGet(HostObject self)
{
    ShellState* s = state(self);
    if (!s)
        return -1;
    s->process.pump(0);
    return s->process.exitStatus();
}

// Modes other than 0, 1 and 2 are ignored.
void modeSet(HostObject self, int32_t mode)
{
    ShellFields* f = fields(self);
    if (f && mode >= 0 && mode <= 2)
        f->mode = mode;
}

int32_t canonicalGet(HostObject self)
{
    ShellState* s = state(self);
    return s && s->canonical ? 1 : 0;
}

void canonicalSet(HostObject self, int32_t value)
{
    if (ShellState* s = state(self))
        s->canonical = value != 0;
}

PluginMethodRecord shellMethods[] = {
    {Function(execute), nullptr, "Execute(command as String)", 0},
    {Function(executeWithParameters), nullptr, "Execute(command as String, parameters as String)", 0},
    {Function(readAll), nullptr, "ReadAll() as String", 0},
    {Function(write), nullptr, "Write(s as String)", 0},
    {Function(writeLine), nullptr, "WriteLine(s as String)", 0},
    {Function(close), nullptr, "Close", 0},
    {Function(poll), nullptr, "Poll", 0},
};

PluginPropertyRecord shellProperties[] = {
    {"", "Result", "Integer", 0, Function(resultGet), nullptr, 0, {}},
    {"", "Mode", "Integer", 0, kPluginNoAccessor, Function(modeSet), offsetof(ShellFields, mode), {}},
    {"", "Canonical", "Boolean", 0, Function(canonicalGet), Function(canonicalSet), 0, {}},
};

PluginClassRecord shellClass = ClassRecord({.name = "Shell",
                                            .dataSize = sizeof(ShellFields),
                                            .constructor = shellInit,
                                            .destructor = shellExit,
                                            .properties = shellProperties,
                                            .methods = shellMethods});

}

extern "C" void RegisterBundleClasses()
{
    PluginRegisterClass(&shellClass);
}
