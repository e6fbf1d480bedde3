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
void CheckBox(int16_t x, int16_t y, int16_t ticked);
void ButtonDown(void** slot, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void ButtonUp(void** slot, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
uint8_t KlickButton(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void KlickCheckBox(int16_t x, int16_t y);
void ButtonRahmen(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t focused);
void CheckBoxRahmen(int16_t x, int16_t y, uint8_t focused);

// The line input editor.
int16_t _Input(int16_t x, int16_t y, int16_t width, char* text, int16_t maxlen);
void WhiteClearN(int16_t x, int16_t y, int16_t n);
void OutTextN(int16_t x, int16_t y, const char* s, int16_t n);
void InputReverse(int16_t x, int16_t y, int16_t n);
void ScollInputLine(int16_t tx, int16_t ty, int16_t* column, int16_t n, int16_t maxlen, int16_t cursor,
                    char* buffer);
int16_t extended_ungetch(int16_t scan);

// The element table of a dialog and its event loop.
enum : int16_t { ZUSTAND_BEREIT = -1, ZUSTAND_START = -2, ZUSTAND_NEU = -3 };
enum : uint16_t {
  ELEM_ANFANG = 0x8000,
  ELEM_FOKUS = 0x4000,
  ELEM_TASTE = 0x2000,
  ELEM_HILFE = 0x1000,
  ELEM_VORWAHL = 0x0800,
};
enum : int16_t { TYP_CHECKBOX = 0, TYP_BUTTON = 1, TYP_INPUT = 2 };

struct ZusatzTaste {
  int16_t Taste;
  int16_t Start;
  int16_t Wert;
  int16_t Teil;
};

struct ElementListe {
  int16_t* UrsprungX;
  int16_t* UrsprungY;
  int16_t AnzahlElemente;
  int16_t Zustand;
  const char** HilfeTexte;
  uint8_t HilfeAn;
  int16_t* ElementTabelle;
  void** Werte;
  int16_t FokusStart;
  int16_t FokusWert;
  int16_t FokusElement;
  int16_t FokusTeil;
  int16_t FokusHilfe;
  int16_t AnzahlZusatzTasten;
  int16_t LetzterStart;
  int16_t LetzterWert;
  int16_t LetzteHilfe;
  ZusatzTaste ZusatzTasten[25];
};

struct EintragsInfo {
  int16_t AnzahlTasten;
  int16_t AnzahlWerte;
  int16_t AnzahlFokus;
  int16_t AnzahlWorte;
};

void InitInputLine(ElementListe* liste, int16_t start, int16_t wert);
void InputRahmen(int16_t x, int16_t y, int16_t width, const char* text, uint8_t focused);
int16_t Anzahl_Eintraege_pro_Typ(int16_t typ, EintragsInfo* info);
int16_t Is_Mouse_at_Element(ElementListe* liste, int16_t start);
void InitElemente(ElementListe* liste, int16_t start, int16_t wert);
int16_t MakeKlick(ElementListe* liste, int16_t start, int16_t wert, int16_t teil);
int16_t Taste_Umformen(int16_t taste, int16_t umschalt);
int16_t ElementeRahmen(ElementListe* liste, uint8_t mode, uint8_t direction);
int16_t __CheckMousepos(ElementListe* liste);
