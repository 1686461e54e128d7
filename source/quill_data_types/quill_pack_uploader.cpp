// The compression of packs.

#include "quill_data_types/quill_pack_uploader.h"

#include <zlib.h>

#include <memory>
#include <new>

namespace Quill {

int CompressBlob(std::span<const std::byte> bytes, std::string& compressed)
{
    // Room for the worst case, so that data which does not compress is not lost. Only the part used is ever touched.
    const auto size = static_cast<uLong>(bytes.size());
    uLongf length = compressBound(size);
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[length]);

    const int compression_result = buffer ? compress2(reinterpret_cast<Bytef*>(buffer.get()), &length,
                                                      reinterpret_cast<const Bytef*>(bytes.data()), size, Z_BEST_SPEED)
                                          : Z_MEM_ERROR;
    if (Q3L_ASSERT(compression_result == Z_OK))
        compressed.assign(buffer.get(), length);
    else
        compressed.clear();
    return compression_result;
}

} // namespace Quill
