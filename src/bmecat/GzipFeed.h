#pragma once
// Catalogs compressed with gzip: recognised by their first two bytes and
// inflated with zlib into the push parser as they are read, so that a
// compressed catalog loads like the plain file without being unpacked on
// disk first.
#include <cstdint>
#include <cstdio>
#include <functional>

#include "bmecat/XmlParser.h"

namespace zorvan::bmecat {

// Whether the open file starts with gzip's magic bytes 1f 8b. The file is
// back at its start afterwards.
bool StartsWithGzipMagic(std::FILE* file);

// Inflates the whole file (every gzip member of it, one after another) into
// the parser, in blocks, until its end or until the parser fails or is
// stopped. Progress counts the compressed bytes read against the file's
// size `compressedTotal`. Damaged or cut-off compressed data is a ReadFailed
// outcome whose text says what zlib found.
FeedResult FeedGzip(std::FILE* file, std::uint64_t compressedTotal, XmlPushParser& parser,
                    const std::function<void(std::uint64_t, std::uint64_t)>& onBytes);

}  // namespace zorvan::bmecat
