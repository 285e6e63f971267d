#pragma once

// Log lines that several window tests expect, written out as the player reads them rather than
// looked up in the catalogue, so a wrong catalogue entry fails the tests instead of agreeing
// with them. Plain UTF-8 arrays: they compare with and append to QString and std::string alike.

namespace vireska::testing::shown {

// First log line of a measuring run, and the log's only line after a language switch.
inline constexpr char kCalcStartEl[] = "--- Εκκίνηση Υπολογισμού Μεγέθους Φακέλων ---\n";
inline constexpr char kCalcStartEn[] = "--- Starting Folder Size Calculation ---\n";

// Last log line of a measuring run.
inline constexpr char kCalcCompleteEl[] = "--- Ολοκλήρωση Υπολογισμού Μεγέθους ---\n";
inline constexpr char kCalcCompleteEn[] = "--- Size Calculation Complete ---\n";

// First log line of a cleanup run.
inline constexpr char kCleanStartEl[] = "--- Έναρξη καθαρισμού φακέλων DCS ---\n";
inline constexpr char kCleanStartEn[] = "--- Starting DCS folder cleanup ---\n";

// The summary line of a cleanup run is prefix, the number of folders, suffix.
inline constexpr char kSummaryPrefixEl[] = "\n--- Ολοκλήρωση καθαρισμού. ";
inline constexpr char kSummaryPrefixEn[] = "\n--- Cleanup complete. ";
inline constexpr char kSummarySuffixEl[] = " φάκελοι επεξεργάστηκαν. ---\n";
inline constexpr char kSummarySuffixEn[] = " folders processed. ---\n";

}  // namespace vireska::testing::shown
