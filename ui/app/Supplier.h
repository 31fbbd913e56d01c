#pragma once

// The supplier whose price lists the viewer shows. Fixed when the program is built.
namespace supplier {

inline constexpr char Author[] = "Tandrel";
inline constexpr char CompanyName[] = "Morvaly Großhandel GmbH";
inline constexpr char LocationHeading[] = "Morvalingen:";
inline constexpr char Street[] = "Lagerstraße 12";
inline constexpr char PostalCodeAndTown[] = "99999 Morvalingen";
inline constexpr char Telephone[] = "030 / 23125 123";
inline constexpr char Fax[] = "030 / 23125 124";
inline constexpr char EMail[] = "info@morvaly.example";
// Shown as it stands in the About box and opened as a web address.
inline constexpr char WebAddress[] = "www.morvaly.example";

} // namespace supplier
