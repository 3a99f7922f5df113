#include "core/equihash_encoding.h"

#include <cstdint>
#include <stdexcept>

// The preconditions are checked in every build type: a violated one would
// overflow the accumulator or write past the output buffer.
void CompressArray(const unsigned char* in, size_t in_len, unsigned char* out, size_t out_len,
                   size_t bit_len, size_t byte_pad) {
    if (!(bit_len >= 8)) throw std::invalid_argument("bit_len >= 8");
    // Every bound below is tested without a sum or product that could wrap:
    // a wrapped check would pass a huge argument or divide by zero.
    if (!(bit_len <= 8 * sizeof(uint32_t) - 7))
        throw std::invalid_argument("8 * sizeof(uint32_t) >= 7 + bit_len");

    const size_t word_bytes = (bit_len + 7) / 8;
    // A word width or input length beyond any buffer is refused up front: the
    // products of the length check would wrap for it.
    if (byte_pad > SIZE_MAX / 8 - word_bytes || in_len > SIZE_MAX / bit_len)
        throw std::invalid_argument("out_len == bit_len*in_len / (8 * in_width)");
    size_t in_width = word_bytes + byte_pad;
    if (!(out_len == bit_len * in_len / (8 * in_width)))
        throw std::invalid_argument("out_len == bit_len*in_len / (8 * in_width)");
    // The words needed for out_len bytes must lie inside in: with a partial
    // trailing word the last one could be read past its end. 8 * out_len is at
    // most bit_len * in_len, which fits.
    const size_t out_bits = 8 * out_len;
    size_t words_read = out_bits / bit_len + (out_bits % bit_len != 0);
    if (words_read > in_len / in_width)
        throw std::invalid_argument("words read for out_len lie inside in");

    uint32_t bit_len_mask = (static_cast<uint32_t>(1) << bit_len) - 1;

    // The accumulator holds at most 7 + bit_len valid bits (checked above).
    size_t acc_bits = 0;
    uint32_t acc_value = 0;

    size_t j = 0;
    for (size_t i = 0; i < out_len; i++) {
        // When we have fewer than 8 bits left in the accumulator, read the next
        // input element.
        if (acc_bits < 8) {
            acc_value = acc_value << bit_len;
            for (size_t x = byte_pad; x < in_width; x++) {
                acc_value =
                    acc_value | ((in[j + x] & ((bit_len_mask >> (8 * (in_width - x - 1))) & 0xFF))
                                 << (8 * (in_width - x - 1)));
            }
            j += in_width;
            acc_bits += bit_len;
        }

        acc_bits -= 8;
        out[i] = static_cast<unsigned char>((acc_value >> acc_bits) & 0xFF);
    }
}

void EhIndexToArray(const eh_index i, unsigned char* array) {
    array[0] = static_cast<unsigned char>(i >> 24);
    array[1] = static_cast<unsigned char>(i >> 16);
    array[2] = static_cast<unsigned char>(i >> 8);
    array[3] = static_cast<unsigned char>(i);
}

std::vector<unsigned char> GetMinimalFromIndices(std::vector<eh_index> indices, size_t cBitLen) {
    // Compared without adding to cBitLen: near SIZE_MAX the sum wraps to a small
    // value and the output length below to an enormous one.
    if (!(cBitLen < 8 * sizeof(eh_index)))
        throw std::invalid_argument("((cBitLen + 1) + 7) / 8 <= sizeof(eh_index)");
    size_t lenIndices = indices.size() * sizeof(eh_index);
    size_t minLen = (cBitLen + 1) * lenIndices / (8 * sizeof(eh_index));
    size_t bytePad = sizeof(eh_index) - ((cBitLen + 1) + 7) / 8;
    std::vector<unsigned char> array(lenIndices);
    for (size_t i = 0; i < indices.size(); i++) {
        EhIndexToArray(indices[i], array.data() + (i * sizeof(eh_index)));
    }
    std::vector<unsigned char> ret(minLen);
    CompressArray(array.data(), lenIndices, ret.data(), minLen, cBitLen + 1, bytePad);
    return ret;
}
