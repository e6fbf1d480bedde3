// MAUS: the dialog toolkit. Mouse and keyboard primitives, pointer visibility, the status line and its
// pinned messages.
#pragma once

#include <cstdint>

#include "platform/dos.h"
#include "platform/machine.h"

struct MausStatus {
  uint16_t x;
  uint16_t y;
  uint16_t buttons;
};

// Shared with INSTALL (defined there).
extern pc::REGPACK RP;
extern uint8_t globalmaus;
extern uint8_t msg_to_Klick;

extern MausStatus MStat;
extern pc::FarArray<int16_t, 34> maus_pfeil;

// MAUS's globals back to their start values.
void ResetMaus();

uint16_t InitMouse();
void MouseArt(int16_t* shape);
void MSpeed(int16_t ratio);
uint16_t MouseStat();
int16_t IsMouseInArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void While_Klick();
int16_t WaitDelay(int16_t ms);
void LoschTbuf();

void ShowMouse(uint8_t show);
void ClearStatus();
void PrintStatus(const char* text);
void PrintStatus_to_Klick(const char* text);
void ErrorMsg(const char* text);
void Hinweis(const char* text);

// Buttons and check boxes. Coordinates of a button are its black frame (the button proper); an
// element's outer rectangle lies one pixel outside it.
void Button(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const char* caption, int16_t hot);
void OutLineTextxy(int16_t x, int16_t y, const char* text, int16_t hot);
