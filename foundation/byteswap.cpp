/*
 * Converts records between byte orders, or copies them, by walking their descriptions.
 * SwapDataDesc handles the base description and then passes each row to SwapField, which turns the
 * type code into a unit size and count for SwapBuffer. An embedded record goes back through
 * SwapDataDescArray, so nesting is followed by recursion. Bytes that no row describes are not
 * written.
 */
#include "foundation/byteswap.h"

#include <cstring>

void ByteSwap_SwapBuffer(int swapFlags, void* dest, const void* src, int unitSize, int count) {
    if (!dest || !src || count <= 0 || unitSize <= 0) return;
    const size_t total = static_cast<size_t>(unitSize) * static_cast<size_t>(count);
    if (!(swapFlags & BYTESWAP_FLAG_SWAP) || unitSize == 1) {
        if (dest != src) std::memmove(dest, src, total);
        return;
    }
    unsigned char* out = static_cast<unsigned char*>(dest);
    const unsigned char* in = static_cast<const unsigned char*>(src);
    // Limits swapped units to 8 bytes; a larger unitSize would overrun it. The plain copy above
    // has no such limit.
    unsigned char unit[8];
    for (int i = 0; i < count; ++i) {
        // Through a small copy so that in place and overlapping work alike.
        std::memcpy(unit, in + static_cast<size_t>(i) * unitSize, static_cast<size_t>(unitSize));
        for (int b = 0; b < unitSize; ++b) out[static_cast<size_t>(i) * unitSize + b] = unit[unitSize - 1 - b];
    }
}

void ByteSwap_SwapField(int swapFlags, void* dest, const void* src, const FieldDescription& field) {
    if (!dest) return;
    if (!src) src = dest;
    const int count = field.count;
    switch (field.type) {
        case FIELD_FLOAT:
        case FIELD_INTEGER:
            ByteSwap_SwapBuffer(swapFlags, dest, src, 4, count);
            break;
        case FIELD_VECTOR:
            // Each float is a unit of its own: 2 vectors are 6 units of 4 bytes. Swapping 12 bytes
            // as one unit would also reverse the order of x, y and z.
            ByteSwap_SwapBuffer(swapFlags, dest, src, 4, count * 3);
            break;
        case FIELD_QUATERNION:
            ByteSwap_SwapBuffer(swapFlags, dest, src, 4, count * 4);
            break;
        case FIELD_VECTOR2D:
            ByteSwap_SwapBuffer(swapFlags, dest, src, 4, count * 2);
            break;
        case FIELD_SHORT:
            ByteSwap_SwapBuffer(swapFlags, dest, src, 2, count);
            break;
        case FIELD_BOOLEAN:
        case FIELD_CHARACTER:
            ByteSwap_SwapBuffer(0, dest, src, 1, count);
            break;
        case FIELD_COLOR32:
            // Flag 0 forces a copy, since a colour is four separate bytes whose order must stay
            // the same in either mode.
            ByteSwap_SwapBuffer(0, dest, src, 4, count);
            break;
        case FIELD_EMBEDDED:
            if (field.embedded)
                ByteSwap_SwapDataDescArray(swapFlags, dest, src, *field.embedded, field.byteSize, count);
            break;
        case FIELD_INTEGER64:
            ByteSwap_SwapBuffer(swapFlags, dest, src, 8, count);
            break;
        // Nothing is written for other codes, even when copying, so a separate dest keeps its old
        // bytes there.
        default:
            break;
    }
}

void ByteSwap_SwapDataDesc(int swapFlags, void* dest, const void* src, const DataDescription& description) {
    if (!dest) return;
    if (!src) src = dest;
    // The base gets the same dest and src, so its offsets count from the start of the derived
    // record.
    if (description.base) ByteSwap_SwapDataDesc(swapFlags, dest, src, *description.base);
    unsigned char* out = static_cast<unsigned char*>(dest);
    const unsigned char* in = static_cast<const unsigned char*>(src);
    for (int i = 0; i < description.fieldCount; ++i) {
        const FieldDescription& field = description.fields[i];
        ByteSwap_SwapField(swapFlags, out + field.offset, in + field.offset, field);
    }
}

// Steps by stride, not by the size the rows cover: with stride 12, record 2 starts at byte 24. A
// count of 0 or less does nothing.
void ByteSwap_SwapDataDescArray(int swapFlags, void* dest, const void* src, const DataDescription& description,
                                int stride, int count) {
    if (!dest) return;
    if (!src) src = dest;
    unsigned char* out = static_cast<unsigned char*>(dest);
    const unsigned char* in = static_cast<const unsigned char*>(src);
    for (int i = 0; i < count; ++i)
        ByteSwap_SwapDataDesc(swapFlags, out + static_cast<size_t>(i) * stride, in + static_cast<size_t>(i) * stride,
                              description);
}
