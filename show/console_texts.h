// The show's own console texts, in code page 437 ("\xFE" is the mark shown as
// a small square) and terminated by "$" as DOS prints them.
#pragma once

namespace orvane {

inline constexpr char gusPlayerLine[] = "    \xFE Cubic tiny gus xm player.\r\n$";
inline constexpr char waitLine[] = "    \xFE Wait.$";
inline constexpr char modeFailureText[] =
    "\r\n    \xFE Blad inicjalizacji trybu Hi Color 320x200x16bit. Uzyj UNIVBE.\n\r$";

inline constexpr char endTextCredits[] =
    "\r\nOrvane 64k INTRO by Zelkaran / Kettrin (code), Morvik / Braxil ^ Tund (msx)\r\n$";
inline constexpr char endTextContact[] = "Contact for Kettrin: kettrin@example.org\r\n$";
inline constexpr char endTextHomePage[] =
    "Kettrin Home Page (polish version): http://kettrin.example.org/\r\n$";
inline constexpr char endTextParty[] = "Pyrrane '98 Party, Vellin\r\n$";

}  // namespace orvane
