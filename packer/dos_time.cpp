// MS-DOS time stamps.
#include <algorithm>

#include "packer/packer.h"

namespace packer {

uint32_t DosDateTime(std::time_t moment) {
  std::tm local{};
  if (localtime_r(&moment, &local) == nullptr) return 0x00210000;  // 1980-01-01 00:00
  // tm_year counts from 1900, so below 80 is before 1980, where the DOS year field starts.
  if (local.tm_year < 80) return 0x00210000;
  if (local.tm_year > 207) return 0xFF9FBF7D;  // 2107-12-31 23:59:58
  // Seven bits of years since 1980, four of month (tm_mon is 0-based), five of day.
  const uint32_t date = uint32_t(local.tm_year - 80) << 9 | uint32_t(local.tm_mon + 1) << 5 | uint32_t(local.tm_mday);
  // Seconds are stored halved in five bits; a leap second 60 is held to 59, giving 29.
  const uint32_t time =
      uint32_t(local.tm_hour) << 11 | uint32_t(local.tm_min) << 5 | uint32_t(std::min(local.tm_sec, 59) / 2);
  return date << 16 | time;
}

}  // namespace packer
