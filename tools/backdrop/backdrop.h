// The installer dialog's backdrop picture (ZIDE.RES): everything of the dialog that does not change,
// drawn with the installer's own graphics layer and toolkit, and written as a 4-plane PCX file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace backdrop {

// The installer's picture loader reads at most this many bytes of the file.
inline constexpr size_t kMaxFileBytes = 65535;

// Draws the picture on the current machine's screen, which must be in the 640x480 16-colour mode with
// the installer's palette set.
void Draw();

// Gives the process a fresh machine in graphics mode with the installer's palette and draws the picture
// on it. False, with a one-line reason, when the 8x8 font cannot be read.
bool Render(const std::string& font_path, std::string& error);

// The current machine's screen and palette as a PCX file.
std::vector<uint8_t> EncodeScreen();

// Writes a picture file to `path`. False, with a one-line reason, when it is larger than the installer's
// loader reads (nothing is written then) or cannot be written (a partly written file is removed).
bool SaveFile(const std::string& path, const std::vector<uint8_t>& file, std::string& error);

// Render, EncodeScreen and SaveFile.
bool WriteFile(const std::string& path, const std::string& font_path, std::string& error);

}  // namespace backdrop
