/*
 * Opens libssh at run time by its ABI name and looks up every function named in the shared list by
 * its symbol name, filling one LibSsh table. The result is kept for the whole process in a
 * function-local static, whether it succeeded or failed, and load() hands out a pointer to that
 * one copy.
 */
#include "LibSsh.h"

#include <dlfcn.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The library's ABI name (libssh 0.x).
static_assert(LIBSSH_VERSION_MAJOR == 0);
constexpr const char* libraryName = "libssh.so.4";

struct Loaded
{
    std::optional<LibSsh> functions;
    QString error;
};

// A single missing symbol makes the whole table unusable. The error then names the library, and no
// partly filled table is ever returned.
Loaded loadLibrary()
{
    Loaded loaded;
    // Kept for the life of the process: sessions may run until it ends.
    void* handle = ::dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    // When dlopen fails, dlerror() gives the loader's own reason, and that reason goes into the
    // message.
    if (!handle) {
        loaded.error = u"la bibliothèque SSH (%1) n’a pas pu être chargée : %2"_s.arg(
            QString::fromLatin1(libraryName), QString::fromLocal8Bit(::dlerror()));
        return loaded;
    }
    LibSsh functions;
    bool complete = true;
#define FERROWICK_LIBSSH_RESOLVE(name)                                                                                 \
    functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));                                      \
    complete = complete && functions.name != nullptr;
    // Expands to one dlsym lookup per listed function. complete stays true only if every lookup
    // found its symbol.
    FERROWICK_LIBSSH_FUNCTIONS(FERROWICK_LIBSSH_RESOLVE)
#undef FERROWICK_LIBSSH_RESOLVE
    if (!complete) {
        loaded.error = u"la bibliothèque SSH (%1) est incomplète"_s.arg(QString::fromLatin1(libraryName));
        return loaded;
    }
    loaded.functions = functions;
    return loaded;
}

} // namespace

const LibSsh* LibSsh::load(QString* error)
{
    // Initialised once, even when several threads call at once, as for any function-local static.
    // A failure is cached too, so later calls return null with the same message and never try
    // again.
    static const Loaded loaded = loadLibrary();
    if (!loaded.functions) {
        if (error)
            *error = loaded.error;
        return nullptr;
    }
    return &*loaded.functions;
}
