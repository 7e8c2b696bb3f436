// LIST: the table of the used slots, their totals and the compression ratio.
#include <cstdio>

#include "picpak/file_utils.h"
#include "picpak/library.h"

namespace {

// `format` must take exactly one long long; a text over 31 characters is cut.
std::string Format(const char* format, long long value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

// Works from the index in memory alone, so no stream is read or unpacked.
void ListCommand(Pc& pc, PicpakState& s) {
  PrintLine(pc, s, "Num  Name       Start   Clen    Rlen    Chk");
  PrintLine(pc, s, "---  --------   ------  ------  ------  ------");
  // 150 slots of at most 65535 bytes make 9830250, so the totals cannot overflow.
  uint32_t totalClen = 0, totalRlen = 0, count = 0;
  for (int slot = 1; slot <= SlotCount; ++slot) {
    const uint8_t* fields = SlotAt(s.index, slot);
    if (SlotClenOf(fields) == 0) continue;
    std::string name = ShownName(SlotNameOf(fields));
    // A name has at most 8 bytes, so this only pads and never cuts.
    name.resize(9, ' ');
    // The numbers end in columns 22, 30, 38 and 46, under the heading's dashes.
    PrintLine(pc, s,
              Format("%3lld", slot) + "  " + name + Format("%8lld", SlotStartOf(fields)) +
                  Format("%8lld", SlotClenOf(fields)) + Format("%8lld", SlotRlenOf(fields)) +
                  Format("%8lld", SlotChkOf(fields)));
    totalClen += SlotClenOf(fields);
    totalRlen += SlotRlenOf(fields);
    ++count;
  }
  PrintLine(pc, s, "--------           ------  ------");
  PrintLine(pc, s,
            Format("%8lld", count) + std::string(11, ' ') + Format("%6lld", totalClen) + Format("%8lld", totalRlen));
  PrintLine(pc, s, "");
  // Shown as a percentage; with nothing stored the quotient has no value and shows as 0.
  double percent = totalRlen == 0 ? 0.0 : 100.0 * double(totalClen) / double(totalRlen);
  char ratio[64];
  // Stored size as a share of unpacked size, so smaller is better: 8000 of 32000 bytes prints
  // 25.00%.
  std::snprintf(ratio, sizeof ratio, "Compression ratio: %.2f%%", percent);
  PrintLine(pc, s, ratio);
}
