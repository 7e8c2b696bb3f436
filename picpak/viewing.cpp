// SHOW and SLIDESHOW: not built yet.
#include "picpak/picpak.h"

void ShowCommand(PicpakState&, const std::string&) {}
void SlideshowCommand(PicpakState&) {}
void ToBmpCommand(PicpakState&) {}
