#!/usr/bin/env bash
# What kro-gif's sources may include: the machine's facts from common/ only, and of
# platform/ nothing but the host's whole-file writer (platform/whole_file.h), which kro-gif
# shares with the programs; the colour mapping (standard_colours.*, also built for the
# browser) neither the image library nor giflib. Prints each include that breaks the rule.
set -u
top=$1
status=0
for file in "$top"/kro_gif/*.cpp "$top"/kro_gif/*.h; do
  if grep -Hn '#include "platform/' "$file" | grep -v '#include "platform/whole_file.h"'; then status=1; fi
done
for file in "$top"/kro_gif/standard_colours.*; do
  if grep -HnE '#include <(vips/|gif_lib)' "$file"; then status=1; fi
  if grep -Hn '#include "kro_gif/' "$file" | grep -v 'kro_gif/standard_colours.h'; then status=1; fi
done
exit $status
