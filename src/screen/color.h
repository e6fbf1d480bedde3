// COLOR: the installer's screen palette.
#pragma once

void SetPal();
