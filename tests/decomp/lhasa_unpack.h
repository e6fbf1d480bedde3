// liblhasa's -lh1- decoder as an independent reference: it reads the code stream that follows our
// 4-byte header, for the length the header gives (or `length` when stated).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

std::vector<uint8_t> LhasaUnpack(const std::vector<uint8_t>& packed,
                                 std::optional<size_t> length = std::nullopt);
