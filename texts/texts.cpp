/*
 * Holds the Greek and English wording of a folder-cleaning program and looks it up by language
 * code and text key. The catalogue is a map of maps: the outer key picks a language's table, the
 * inner key picks a string in it. text() goes through text_table() for the first step, so an
 * unknown code is rejected in one place. Both tables carry the same keys, and a new key has to go
 * into both, since a lookup does not fall back to the other language. Several entries are
 * fragments, such as prefixes and suffixes, whose spaces and line breaks are part of the text.
 */
#include "texts/texts.h"

#include <stdexcept>

namespace vireska {

// The source is UTF-8: emoji keep their variation selectors, and the Greek question mark is
// the ordinary semicolon, as Greek typography writes it.
const std::map<std::string, TextTable, std::less<>> TEXTS = {
    {"el",
     {
         {"title", "Vireska ✈️"},
         {"frame_title", "Επιλογή Φακέλων προς Καθαρισμό (Περιεχόμενο)"},
         {"log_header", "Καταγραφή Διαδικασίας:"},
         {"clean_button", "Καθαρισμός 🚀"},
         {"cancel_button", "Κλείσιμο 🚪"},
         {"error_title", "Σφάλμα"},
         {"error_dcs_path", "Δεν βρέθηκε ο βασικός φάκελος DCS:"},
         {"calc_start", "--- Εκκίνηση Υπολογισμού Μεγέθους Φακέλων ---\n"},
         {"calc_complete", "--- Ολοκλήρωση Υπολογισμού Μεγέθους ---\n"},
         {"total_size_prefix", "Συνολικό Μέγεθος προς Καθαρισμό: "},
         {"confirm_title", "Επιβεβαίωση Καθαρισμού"},
         {"confirm_msg_prefix",
          "Πρόκειται να διαγραφεί το περιεχόμενο των επιλεγμένων φακέλων με συνολικό μέγεθος "},
         {"confirm_msg_suffix", ". Θέλετε να συνεχίσετε;"},
         {"clean_in_progress", "Καθαρισμός σε εξέλιξη..."},
         {"clean_start", "--- Έναρξη καθαρισμού φακέλων DCS ---\n"},
         {"folder_not_exist", "✅ Ο φάκελος δεν υπάρχει: "},
         {"deleting", "🗑️ Διαγραφή περιεχομένου φακέλου: "},
         {"delete_complete", "🎉 Η διαγραφή του περιεχομένου ολοκληρώθηκε για τον φάκελο: "},
         {"delete_error", "❌ Σφάλμα κατά τη διαγραφή του περιεχομένου για τον φάκελο: "},
         {"cleanup_summary_prefix", "\n--- Ολοκλήρωση καθαρισμού. "},
         {"cleanup_summary_suffix", " φάκελοι επεξεργάστηκαν. ---\n"},
         {"cleanup_complete_title", "Ολοκλήρωση"},
         {"cleanup_complete_msg", "Ο καθαρισμός ολοκληρώθηκε επιτυχώς!"},
         {"exit_confirm_title", "Επιβεβαίωση Εξόδου"},
         {"exit_confirm_msg", "Είστε σίγουροι ότι θέλετε να κλείσετε την εφαρμογή;"},
         {"lang_menu", "Γλώσσα Επιλογής"},
         {"lang_el", "Ελληνικά"},
         {"lang_en", "English"},
         {"log_skip_msg", " (Παράλειψη)"},
         // Added for honest reporting and failure handling.
         {"cleanup_errors_title", "Ολοκλήρωση με σφάλματα"},
         {"cleanup_errors_msg", "Δεν ήταν δυνατό να αδειάσουν πλήρως οι φάκελοι: "},
         {"worker_start_error", "Δεν ήταν δυνατή η εκκίνηση της εργασίας: "},
         {"error_no_home", "Δεν βρέθηκε ο προσωπικός φάκελος του χρήστη."},
         {"unexpected_error", "απρόσμενο σφάλμα"},
         {"more_places_prefix", "…και "},
         {"more_places_suffix", " ακόμη θέσεις όπου έγινε αναζήτηση"},
         {"game_folder_caption", "Φάκελος DCS:"},
         {"game_running_title", "Το DCS εκτελείται"},
         {"game_running_msg",
          "Το DCS εκτελείται από αυτόν τον φάκελο, οπότε δεν καθαρίστηκε τίποτα:"},
         {"game_running_process", "διεργασία "},
         {"game_running_more_suffix", " ακόμη"},
         {"game_running_quit", "Κλείστε το παιχνίδι και πατήστε ξανά Καθαρισμός."},
     }},
    {"en",
     {
         {"title", "Vireska ✈️"},
         {"frame_title", "Select Folders to Clean (Contents)"},
         {"log_header", "Process Log:"},
         {"clean_button", "Clean 🚀"},
         {"cancel_button", "Close 🚪"},
         {"error_title", "Error"},
         {"error_dcs_path", "DCS base folder not found:"},
         {"calc_start", "--- Starting Folder Size Calculation ---\n"},
         {"calc_complete", "--- Size Calculation Complete ---\n"},
         {"total_size_prefix", "Total Size to Clean: "},
         {"confirm_title", "Confirm Cleanup"},
         {"confirm_msg_prefix",
          "The contents of the selected folders will be deleted, with a total size of "},
         {"confirm_msg_suffix", ". Do you want to continue?"},
         {"clean_in_progress", "Cleaning in progress..."},
         {"clean_start", "--- Starting DCS folder cleanup ---\n"},
         {"folder_not_exist", "✅ Folder does not exist: "},
         {"deleting", "🗑️ Deleting folder contents: "},
         {"delete_complete", "🎉 Content deletion complete for folder: "},
         {"delete_error", "❌ Error deleting content for folder: "},
         {"cleanup_summary_prefix", "\n--- Cleanup complete. "},
         {"cleanup_summary_suffix", " folders processed. ---\n"},
         {"cleanup_complete_title", "Complete"},
         {"cleanup_complete_msg", "Cleanup completed successfully!"},
         {"exit_confirm_title", "Confirm Exit"},
         {"exit_confirm_msg", "Are you sure you want to close the application?"},
         {"lang_menu", "Select Language"},
         {"lang_el", "Greek"},
         {"lang_en", "English"},
         {"log_skip_msg", " (Skipped)"},
         // Added for honest reporting and failure handling.
         {"cleanup_errors_title", "Completed with errors"},
         {"cleanup_errors_msg", "These folders could not be fully emptied: "},
         {"worker_start_error", "Could not start the task: "},
         {"error_no_home", "The user's home directory could not be found."},
         {"unexpected_error", "unexpected error"},
         {"more_places_prefix", "…and "},
         {"more_places_suffix", " more places looked in"},
         {"game_folder_caption", "DCS folder:"},
         {"game_running_title", "DCS is running"},
         {"game_running_msg", "DCS is running from this folder, so nothing was cleaned:"},
         {"game_running_process", "process "},
         {"game_running_more_suffix", " more"},
         {"game_running_quit", "Quit the game, then press Clean again."},
     }},
};

// Returns a reference into TEXTS, not a copy, so a caller can keep it and read many keys after a
// single language lookup. The reference stays good until TEXTS is destroyed at program exit. TEXTS
// is built during static initialization, so a static initializer in another source file must not
// call this, as the map may not be constructed yet.
const TextTable& text_table(std::string_view lang) {
    // The std::less<> comparator lets find() compare a string_view with the stored std::string
    // keys directly, without building a temporary string. With the default comparator this call
    // would not compile.
    const auto found = TEXTS.find(lang);
    // Codes match exactly and by case: "en" is found, while "EN", "en-US" or an empty code throws.
    // The check must come before the dereference below, because end() refers to no element.
    if (found == TEXTS.end()) throw std::out_of_range("unknown language code");
    return found->second;
}

// Resolves the language first, then the key, so a bad code is reported even when the key is wrong
// too. For example, text("en", "lang_el") gives "Greek", while text("el", "lang_el") gives
// "Ελληνικά".
const std::string& text(std::string_view lang, std::string_view key) {
    // Bound as a reference on purpose: a by-value table would copy every string on each call and
    // leave the returned reference dangling once the function ends.
    const TextTable& table = text_table(lang);
    const auto found = table.find(key);
    // A key present in only one language throws only when the other language is in use, so a
    // missing translation can go unnoticed until that text is requested.
    if (found == table.end()) throw std::out_of_range("unknown text key");
    return found->second;
}

}  // namespace vireska
