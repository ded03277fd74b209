// The boarding data a barcode of the demo apps API carries: the mandatory
// items of the bar-coded boarding pass for one leg, 60 characters of capitals,
// digits, blanks and "/".
#pragma once

#include <string>

// One traveller on one leg, as the booking holds them.
struct DemoBoardingData {
    std::string lastName, firstName;  // UTF-8, as booked
    std::string reference;            // "WMCI03"
    std::string origin, destination;  // "OSL", "BGO"
    std::string flightCode;           // "WM603": the carrier, up to 4 digits, an optional letter
    std::string departureLocal;       // "yyyy-MM-ddTHHmmss" on the origin's clock
    bool checkedIn = false;
    std::string seatNumber;      // "12A"; read only when checked in
    std::string sequenceNumber;  // "AB-012"; read only when checked in
};

// The 60 characters, field by field (width in brackets):
//   "M" [1], "1" legs [1], the name "LAST/FIRST" cut or padded with blanks [20],
//   "E" [1], the reference padded [7], origin [3], destination [3], the carrier
//   padded [3], the flight number as 4 digits and a letter or blank [5]
//   ("WM603": "WM ", "0603 "), the day of the year of the local departure [3],
//   compartment "Y" [1], the seat as 3 digits and a letter [4] ("012A"), the
//   check-in sequence number as 4 digits and a blank [5] (the digits after the
//   first "-": "AB-012" gives "0012 "), the status [1] ("1" checked in; "0" not
//   yet, the seat and the sequence number then blank) and "00" [2] (no
//   conditional items follow).
std::string demoBoardingPassMessage(const DemoBoardingData& data);

// A UTF-8 text in the barcode's letters: letters beyond A to Z written with
// them (Å and Á as A, Ø as O, Æ as AE, Ö as O, Ü as U, ß as SS, Ł as L, Œ as
// OE, ...), small letters as capitals; whatever then lies outside A to Z, the
// blank and "/" (digits, hyphens, apostrophes, other scripts, broken UTF-8)
// is dropped.
std::string demoBoardingPassLetters(const std::string& utf8);
