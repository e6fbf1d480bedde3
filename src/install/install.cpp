// INSTALL: the installer's entry, start-up, installation run and termination.
#include "install/install.h"

#include "maus/maus.h"
#include "platform/dosstdio.h"
#include "platform/graphics.h"
#include "screen/color.h"

pc::REGPACK RP;
uint8_t globalmaus = 0;
uint8_t msg_to_Klick = 0;

// The closing lines, indexed by SchlussIndex.
const char* FEHLER_msg[2] = {
    "The installation program ended successfully.         ",
    "A VGA Graphics Card is required.     ",
};

namespace {

enum : int16_t { kGraphicsModeVga = 2 };

// Start-up of the graphics screen. Returns 0 when the dialog can run, else the closing line's index;
// `graphics_open` tells whether graphics must still be closed.
int16_t StartGraphics(bool& graphics_open) {
  graphics_open = false;
  if (pc::registerbgidriver(&pc::EGAVGA_driver) < 0) return 1;
  int16_t driver = pc::DETECT, mode = 0;
  pc::initgraph(&driver, &mode, "");
  if (pc::graphresult() != pc::grOk) return 1;
  graphics_open = true;
  if (pc::getgraphmode() != kGraphicsModeVga) return 1;
  return 0;
}

}  // namespace

int16_t vlk2_main() {
  int16_t SchlussIndex = 0;
  uint8_t Installiert = 0;
  int16_t Fertig = 0;

  bool graphics_open = false;
  SchlussIndex = StartGraphics(graphics_open);
  if (SchlussIndex == 0) {
    SetPal();
    globalmaus = InitMouse() != 0 ? 1 : 0;
    MouseArt(maus_pfeil);
    MSpeed(8);
    ShowMouse(1);
    // The dialog: until it lands, the loop ends at once as if Abort had fired.
    while (Fertig == 0) Fertig = 1;
  }
  if (graphics_open) pc::closegraph();

  pc::puts(FEHLER_msg[SchlussIndex]);
  return Installiert;
}
