// The fixed points of the sequence record that readers rely on before the
// sequence section's full record is laid out: its size (sequence i sits at
// localseqindex + i * size from the file start) and where its label offset
// lives. The label offset counts from the start of the sequence record.
#pragma once

#include <cstdint>

constexpr int32_t STUDIO_SEQDESC_SIZE = 212;
constexpr int32_t STUDIO_SEQDESC_LABEL_FIELD = 4;
