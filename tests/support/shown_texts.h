#pragma once

// Texts that several window tests expect, written out as the player reads them rather than
// looked up in the catalogue, so a wrong catalogue entry fails the tests instead of agreeing
// with them. Plain UTF-8 arrays: they compare with and append to QString and std::string alike.
// Emoji are written as code points, so that a lost variation selector U+FE0F shows.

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

// The lines that emptying a folder writes: each start is followed by the folder's path.
inline constexpr char kFolderNotExistEl[] = "\u2705 Ο φάκελος δεν υπάρχει: ";
inline constexpr char kFolderNotExistEn[] = "\u2705 Folder does not exist: ";
inline constexpr char kSkippedEl[] = " (Παράλειψη)";
inline constexpr char kSkippedEn[] = " (Skipped)";
inline constexpr char kDeletingEl[] = "\U0001F5D1\uFE0F Διαγραφή περιεχομένου φακέλου: ";
inline constexpr char kDeletingEn[] = "\U0001F5D1\uFE0F Deleting folder contents: ";
inline constexpr char kDeleteCompleteEl[] =
    "\U0001F389 Η διαγραφή του περιεχομένου ολοκληρώθηκε για τον φάκελο: ";
inline constexpr char kDeleteCompleteEn[] = "\U0001F389 Content deletion complete for folder: ";
inline constexpr char kDeleteErrorEl[] =
    "\u274C Σφάλμα κατά τη διαγραφή του περιεχομένου για τον φάκελο: ";
inline constexpr char kDeleteErrorEn[] = "\u274C Error deleting content for folder: ";

// The start of the total line; the size text follows.
inline constexpr char kTotalSizePrefixEl[] = "Συνολικό Μέγεθος προς Καθαρισμό: ";
inline constexpr char kTotalSizePrefixEn[] = "Total Size to Clean: ";

// The Clean button's caption outside a cleanup run.
inline constexpr char kCleanButtonEl[] = "Καθαρισμός \U0001F680";
inline constexpr char kCleanButtonEn[] = "Clean \U0001F680";

// The caption before the game folder, and the Greek choice as the Greek window names it.
inline constexpr char kGameFolderCaptionEl[] = "Φάκελος DCS:";
inline constexpr char kGameFolderCaptionEn[] = "DCS folder:";
inline constexpr char kGreekChoiceEl[] = "Ελληνικά";

}  // namespace vireska::testing::shown
