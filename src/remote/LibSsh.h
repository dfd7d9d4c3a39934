/*
 * Lists the libssh functions once, as an X-macro, and turns that list into LibSsh: a table with
 * one pointer per function, which load() fills at run time. The included libssh headers still
 * supply the declarations, types and constants, but the calls go through the table, as in
 * libssh().ssh_new(session). Adding a name to the list is enough to create both the member and its
 * lookup. If the installed library lacks that symbol, load() fails as a whole and no session can
 * start. The table is filled once and only read afterwards, so every thread shares the same
 * returned pointer.
 */
#pragma once

#include <QString>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h> // ssh_send_keepalive, which clients may send too

// The functions of libssh that the SSH session calls, loaded when the first
// session starts rather than with the program: libssh and what it pulls in
// (OpenSSL's libcrypto, Kerberos) would otherwise cost every start, also the
// many that never open a remote log.
#define FERROWICK_LIBSSH_FUNCTIONS(X)                                                                                  \
    X(ssh_new)                                                                                                         \
    X(ssh_free)                                                                                                        \
    X(ssh_options_set)                                                                                                 \
    X(ssh_set_blocking)                                                                                                \
    X(ssh_connect)                                                                                                     \
    X(ssh_disconnect)                                                                                                  \
    X(ssh_is_connected)                                                                                                \
    X(ssh_get_fd)                                                                                                      \
    X(ssh_get_poll_flags)                                                                                              \
    X(ssh_get_status)                                                                                                  \
    X(ssh_send_keepalive)                                                                                              \
    X(ssh_get_error)                                                                                                   \
    X(ssh_get_server_publickey)                                                                                        \
    X(ssh_pki_export_pubkey_base64)                                                                                    \
    X(ssh_key_type)                                                                                                    \
    X(ssh_key_type_to_char)                                                                                            \
    X(ssh_key_free)                                                                                                    \
    X(ssh_string_free_char)                                                                                            \
    X(ssh_userauth_none)                                                                                               \
    X(ssh_userauth_list)                                                                                               \
    X(ssh_userauth_password)                                                                                           \
    X(ssh_channel_new)                                                                                                 \
    X(ssh_channel_free)                                                                                                \
    X(ssh_set_channel_callbacks)                                                                                       \
    X(ssh_channel_open_session)                                                                                        \
    X(ssh_channel_request_exec)                                                                                        \
    X(ssh_channel_poll)                                                                                                \
    X(ssh_channel_is_open)                                                                                             \
    X(ssh_channel_is_eof)                                                                                              \
    X(ssh_channel_is_closed)                                                                                           \
    X(ssh_channel_get_exit_status)                                                                                     \
    X(ssh_channel_request_send_signal)                                                                                 \
    X(ssh_channel_close)

// A plain aggregate of function pointers, copied whole into the cached result by the loader. Every
// member starts null. A table is only handed out by load() once all symbols have resolved, so a
// non-null result has no null member.
struct LibSsh
{
// decltype(&::name) gives each pointer the exact type of the function as the headers declare it. A
// listed name that the headers do not declare fails to compile, and every call through the pointer
// is checked against the real prototype.
#define FERROWICK_LIBSSH_MEMBER(name) decltype(&::name) name = nullptr;
    // Produces one such member for each name in the list, in list order.
    FERROWICK_LIBSSH_FUNCTIONS(FERROWICK_LIBSSH_MEMBER)
#undef FERROWICK_LIBSSH_MEMBER

    // The library, loaded once for the whole process (any thread may ask),
    // or null with `error` (when given) set to why it could not be.
    static const LibSsh* load(QString* error = nullptr);
};
