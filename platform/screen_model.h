// Placeholder: the screen model and its state are filled in by the display work.
#pragma once

struct ScreenState {};
