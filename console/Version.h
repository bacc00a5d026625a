#pragma once
// The program's version information, carried the way a Linux desktop program
// carries it: application metadata at run time and the desktop entry. On
// Windows every binary's version resource takes the version, product and
// company names from here (cmake/WindowsResources.cmake reads this file).
namespace version {
inline constexpr char kFileVersion[] = "1.0.0.0";
inline constexpr char kProductVersion[] = "1.0.0.0";
inline constexpr char kProductName[] = "Zumbar - Bank Tolvan (Test Application)";
// The build date in the Solar Hijri calendar, year.month.day.
inline constexpr char kFileDescription[] = "1398.11.24";
inline constexpr char kCompanyName[] = "Zumbar";
}  // namespace version
