#pragma once

// Large answers for the page travel as one-time resources of the window's own
// origin (orvik://localhost/.answer/<token>) instead of inside the script
// message reply. A reply's text becomes a JavaScript string in this process
// and is serialised again for the web process, all on the window's thread: for
// a catalogue of 10,000 projects (6 MB) that cost about 100 ms per reload. A
// resource is handed to WebKit as bytes, compressed on the worker that made
// the answer: WebKit reads a resource in small pieces on the window's thread,
// so its size is what costs there (6 MB raw still took 26 ms).

#include <webkit2/webkit2.h>

#include <cstddef>
#include <string>

#include "lib/base/result.hpp"

namespace orvik::shell {

// Answers at least this long go as a resource.
inline constexpr std::size_t kParcelMinBytes = 128 * 1024;

// An answer made on a worker: its JSON text as it is, or, when it is long,
// that text gzip-compressed for a parcel.
struct WorkerAnswer {
    Result<std::string> text;
    bool packed = false;
};
// Runs on the worker, after the answer is made.
WorkerAnswer pack_answer(Result<std::string> text);

// Keeps gzip-compressed `bytes` until the page fetches it once (or for a minute, if the page
// went away first) and returns the address to fetch it from.
std::string put_parcel(std::string bytes);

// Serves a request for `path` of the own origin when it names a parcel: its
// bytes, once, or 404 for an unknown or already fetched one. Returns
// false when `path` is not a parcel's, leaving the request unanswered.
bool serve_parcel(WebKitURISchemeRequest* request, const std::string& path);

}  // namespace orvik::shell
