// The program's English texts, each beside the name of its number
// (toolkit/textids.h). Other languages replace them through language files;
// the numbers never change.
//
// Numbers 1001 to 4123 are the language files' range: a language file may
// give a text of any of them. A text this program adds is marked own() and
// takes a number above that range, so that no language file's text of that
// number replaces it.
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"

#include <cstddef>

namespace Norvak::SwToolkit {
namespace {

// The text of activity classes 4 to 7 starts with the same sentence.
#define HEAVY_EXERCISE                                                                                       \
    "Participate regularly in heavy physical exercise such as running or jogging, swimming, cycling, "       \
    "rowing, skipping rope, running in place or engaging vigorous aerobic activity type exercise such as "   \
    "tennis, basketball or handball. "

// Highest number that own() turns away; the bound is inclusive, so 4123 itself is refused and 4124
// is the first number an added text can take. Raising it makes the build check all own() entries
// again: with 4200 here, an entry marked own() whose number is 4150 would stop the compile until
// it is renumbered. Entries written without own() are never compared with it, so a plain entry
// compiles with a number on either side of the bound. The lower end of the range, 1001, is not
// checked in this table either.
constexpr int LAST_LANGUAGE_FILE_ID = 4123;

// Checks a number while the table is being compiled and hands it back. Because the function is
// consteval, each call has to be worked out by the compiler, and a throw reached in such a call is
// no constant expression, so a number that is too low ends the build and no exception can arise at
// run time. own(4124) yields 4124, while own(4123) does not compile. The argument must be a
// compile-time constant for the same reason. The check depends on the entry being wrapped: an
// added text that is listed without own() passes unnoticed.
consteval int own(int id) {
    // The test looks at the upper end alone, so zero, negative numbers and numbers below 1001 are
    // refused along with the range itself: own(0) fails just as own(4123) does. With < in place of
    // <=, the last number of the range would slip through, and a language file's text for 4123
    // could then replace a text it was never meant for.
    if (id <= LAST_LANGUAGE_FILE_ID)
        throw "a text the program adds takes a number above the language files' range";
    // The number goes into the table unchanged, so a lookup with the same TEXT_ constant finds the
    // entry whether or not it was wrapped. Nothing in the stored entry records the mark; after
    // compilation an added text can be told from the others by its number alone.
    return id;
}

// The order follows the features and not the numbers, so code that reads the table can't binary
// search it as it stands. The texts are printf formats, and the kind and order of their
// conversions are a contract with the callers: TEXT_NOT_STORED takes an integer and then a text,
// TEXT_WEIGHT_RANGE two integers and then a text. Changing them means changing the calls as well.
// A percent sign meant to be shown is doubled, so "%%40" comes out as "%40"; a single one would be
// read as the start of a conversion. HEAVY_EXERCISE joins the literal after it, which is why it
// ends in a blank.
constexpr StringTableEntry ENTRIES[] = {
    // calendar and log grid: week labels, bar tips and period summaries
    {TEXT_WEEK, "Week"},
    {TEXT_LOGS, "Logs"},
    {TEXT_IN_DAY, " in day"},
    {TEXT_IN_WEEK, " in week"},
    {TEXT_IN_MONTH, " in month"},
    {TEXT_IN_YEAR, " in year"},
    {TEXT_WEEK_OF_YEAR, "Week %d of year %d"},
    {own(TEXT_UNREAD_LOGS), "Logs that could not be read: %d"},

    // feeling of a log
    {TEXT_FEELING_BAD, "1 Bad"},
    {TEXT_FEELING_COULD_BE_BETTER, "2 Could be better"},
    {TEXT_FEELING_AVERAGE, "3 Average"},
    {TEXT_FEELING_GOOD, "4 Good"},
    {TEXT_FEELING_EXCELLENT, "5 Excellent"},

    // activities of a user and the settings frame's activity list
    {TEXT_UNDEFINED_ACTIVITY, "Undefined Activity"},
    {TEXT_RUNNING, "Running"},
    {TEXT_BIKING, "Biking"},
    {TEXT_ACTIVITY, "Activity"},
    {TEXT_NEW_ACTIVITY, "New Activity"},
    {TEXT_DELETE_ACTIVITY, "Delete Activity?"},
    {TEXT_DELETE_ACTIVITY_CAPTION, "Are you sure you want to delete this activity?"},

    // series the calendar can draw on its secondary axis
    {TEXT_NO_OTHER_DATA, "No other data"},
    {TEXT_DISTANCE, "Distance"},
    {TEXT_TRAINING_EFFECT, "Training Effect"},
    {TEXT_RESTING_HR, "Resting HR"},
    {TEXT_WEIGHT, "Weight"},
    {TEXT_FEELING, "Feeling"},
    {TEXT_ENERGY_CONSUMPTION, "Energy Consumption"},
    {TEXT_SPEED, "Speed"},

    // tools frame: training view and bar style choices
    {TEXT_TRAINING_EFFECT_VIEW, "Training Effect View"},
    {TEXT_TIME_VIEW, "Time View"},
    {TEXT_HR_ZONES, "HR Zones"},
    {TEXT_HR_LIMITS, "HR Limits"},

    // calendar bars: heart-rate limits and zones
    {TEXT_NO_HR_DATA, "No HR data"},
    {TEXT_BELOW, "Below"},
    {TEXT_IN, "In"},
    {TEXT_ABOVE, "Above"},
    {TEXT_ZONE, "Zone %d"},

    // training-effect classes: axis labels, band titles and print-outs
    {TEXT_MINOR, "Minor"},
    {TEXT_MAINTAINING, "Maintaining"},
    {TEXT_IMPROVING, "Improving"},
    {TEXT_HIGHLY_IMPROVING, "Highly Improving"},
    {TEXT_OVERREACHING, "Overreaching"},
    {TEXT_OVERREACHING_TRAINING, "Overreaching training"},
    {TEXT_HIGHLY_IMPROVING_TRAINING, "Highly improving training"},
    {TEXT_IMPROVING_TRAINING, "Improving training"},
    {TEXT_MAINTAINING_TRAINING, "Maintaining training"},
    {TEXT_MINOR_TRAINING, "Minor Training"},
    {TEXT_ACTIVITY_CLASS, "Activity Class"},

    // activity classes of the user's settings
    {TEXT_CLASS_INACTIVE,
     "Do not participate regularly in programmed recreation sport or heavy physical activity. Avoid "
     "walking or exertion, e.g., always use elevator, drive whenever possible instead of walking."},
    {TEXT_CLASS_WALKS,
     "Do not participate regularly in programmed recreation sport or heavy physical activity. Walk for "
     "pleasure, routinely use stairs, occasionally exercise sufficiently to cause heavy breathing or "
     "perspiration"},
    {TEXT_CLASS_MODEST_UNDER_HOUR,
     "Participate regularly in recreation or work requiring modest physical activity, such as golf, "
     "horseback riding, calisthenics, gymnastics, table tennis, bowling, weight lifting, yard work, 10 "
     "to 60 minutes per week"},
    {TEXT_CLASS_MODEST_OVER_HOUR,
     "Participate regularly in recreation or work requiring modest physical activity, such as golf, "
     "horseback riding, calisthenics, gymnastics, table tennis, bowling, weight lifting, yard work, over "
     "an hour per week."},
    {TEXT_CLASS_RUNS_UNDER_1_MILE,
     HEAVY_EXERCISE "Run less than one mile per week or spend less than 30 minutes per week in "
                    "comparable physical activity."},
    {TEXT_CLASS_RUNS_1_TO_5_MILES,
     HEAVY_EXERCISE "Run 1 to 5 miles per week or spend 30 to 60 minutes per week in comparable "
                    "physical activity."},
    {TEXT_CLASS_RUNS_5_TO_10_MILES,
     HEAVY_EXERCISE "Run 5 to 10 miles per week or spend 1 to 3 hours per week in comparable physical "
                    "activity."},
    {TEXT_CLASS_RUNS_OVER_10_MILES,
     HEAVY_EXERCISE "Run over 10 miles per week or spend over 3 hours per week in comparable physical "
                    "activity."},
    {TEXT_CLASS_MUNICIPAL, "Municipal level"},
    {TEXT_CLASS_REGIONAL, "Regional/provincial level"},
    {TEXT_CLASS_NATIONAL, "National level"},
    {TEXT_CLASS_CHAMPIONSHIP, "National championship level"},
    {TEXT_CLASS_WORLD_CLASS, "World-class level"},

    // settings frame: range messages
    {TEXT_MAX_HR_RANGE, "Maximum heart rate value should be between %d - %d beat/min"},

    // device state line of the status bar and the progress panels
    {TEXT_PLUG_IN_VREX, "Plug in vrex to PC"},
    {TEXT_COMMUNICATION_FAILURE, "Communication failure"},
    {TEXT_ACCEPT_CONNECTION, "Accept incoming conn."},
    {TEXT_DOWNLOADING_SETTINGS, "Downloading settings"},
    {TEXT_DOWNLOADING_LOGS, "Downloading Logs"},
    {TEXT_WAITING_FOR_CONNECTION, "Waiting for connection"},
    {TEXT_CONNECTION_CANCELLED, "Connection cancelled"},
    {TEXT_TRANSFER_COMPLETED, "Transfer Completed"},
    {TEXT_WAITING_FOR_HR, "Waiting for Heart Rate"},
    {TEXT_RECEIVING_HR, "Receiving Heart Rate"},
    {TEXT_INITIALIZING_VREX, "Initializing PC Vrex..."},

    // live monitoring view and its run
    {own(TEXT_RUN_NOT_STORED), "The monitoring run could not be stored."},
    {own(TEXT_MONITOR_TITLE), "Live monitoring"},
    {own(TEXT_CHECK_CONNECTION), "Check your Heart Rate belt connection!"},
    {own(TEXT_CANCEL_MONITORING), "Cancel monitoring"},
    {own(TEXT_STOP_MONITORING), "Stop monitoring"},
    {TEXT_PEAK_LEVEL, "Peak level"},
    {TEXT_AVERAGE_LEVEL, "Average level"},
    {own(TEXT_BACK_COLOURS), "Background colors:"},
    {own(TEXT_OFF), "Off"},
    {own(TEXT_ZONES), "Zones"},
    {own(TEXT_LIMITS), "Limits"},
    {own(TEXT_STOP), "Stop"},

    // connect guide: title, the two steps and their hints
    {own(TEXT_GUIDE_TITLE), "Connection wizard"},
    {own(TEXT_GUIDE_PLUG_IN), "Plug in your PC Vrex to your computer"},
    {own(TEXT_GUIDE_CONNECT),
     "Press the lower left button on your heart rate monitor for a few seconds to connect"},
    {own(TEXT_GUIDE_PLUG_IN_HINT),
     "Remove the PC Vrex Lid and insert the PC Vrex into a USB slot in your computer"},
    {own(TEXT_GUIDE_CONNECT_HINT),
     "Your heart rate monitor will notify \"pc transfer\" when connection is made"},
    {own(TEXT_CLOSE), "Close"},

    // start-up, welcome, tools bar and about views
    {own(TEXT_STARTING), "Starting up Norvak Kelvado Zolt..."},
    {own(TEXT_FAMILY), "Part of the Norvak family of training software"},
    {own(TEXT_WELCOME_TITLE), "Welcome to Norvak Kelvado Zolt"},
    {own(TEXT_WELCOME), "Welcome!"},
    {own(TEXT_CREATE_USER_NAME), "Please create a username:"},
    {own(TEXT_SAVE), "Save"},
    {own(TEXT_SAVE_HINT), "Create new user"},
    {own(TEXT_CANCEL), "Cancel"},
    {own(TEXT_CANCEL_HINT), "Don't create new user"},
    {own(TEXT_TEST_USER),
     "If you do not wish to create a username yet, pressing 'cancel'\nwill start up the software with "
     "a test user's data"},
    {own(TEXT_USER_NOT_CREATED), "The user could not be created."},
    {own(TEXT_USER_NOT_CREATED_BECAUSE), "The user could not be created: %s."},
    {own(TEXT_USER), "User"},
    {own(TEXT_TEST_LOGS), "Test logs only"},
    {own(TEXT_TEST_LOGS_HINT), "Set the Test log filter."},
    {own(TEXT_SHOW), "Show"},
    {own(TEXT_AND), "and"},
    {own(TEXT_TIME_AS), "with time as"},
    {own(TEXT_ABOUT_TITLE), "About Norvak Kelvado Zolt"},
    {own(TEXT_ABOUT_PROGRAM), "Norvak Kelvado Zolt, the training diary for endurance athletes"},
    {own(TEXT_ABOUT_SUPPORT), "Support and instructions: see the help pages installed with the program"},
    {own(TEXT_ABOUT_COPYRIGHT), "Copyright Norvak. All rights reserved."},

    // end of a download
    {TEXT_COMPLETED, "Completed"},
    {TEXT_NEW_LOGS, "new logs"},
    {TEXT_CORRUPTED, "corrupted"},
    {own(TEXT_UNSTORED), "not stored"},
    {own(TEXT_NOT_STORED), "%d of the downloaded logs could not be stored: %s."},

    // pairing a wrist unit with the current user
    {TEXT_PAIR_DEVICE, "Pair this device to current userprofile?"},
    {TEXT_PAIR_DEVICE_PERSON, "\nDevices gender and birthday:\n"},
    {TEXT_MALE, "Male"},
    {TEXT_FEMALE, "Female"},
    {TEXT_PAIR_PROFILE_PERSON, "\n\nCurrent profiles gender and birthday:\n"},
    {TEXT_PAIR_ACCEPT, "\n\nPress Ok to accept or Cancel to ignore connection."},

    // users: the placeholder entry, new-user hints, removal
    {TEXT_NEW_USER, "New User"},
    {TEXT_NAME_HINT, "Write individual user name and click save or press enter."},
    {TEXT_NAME_TAKEN, "User already exists!"},
    {TEXT_REMOVE_REFUSED, "User cannot be removed. \n There has to be at least one user"},
    {own(TEXT_REMOVE_USER), "Remove User"},
    {own(TEXT_REMOVE_QUESTION), "Remove the user \"%s\" and all of its logs?\n\nThis cannot be undone."},
    {own(TEXT_NAME_TOO_LONG), "User name is too long!"},
    {own(TEXT_NAME_NOT_ALLOWED), "User name cannot hold this character!"},

    // log grid and recycle bin
    {TEXT_GENERAL_INFO, "General info"},
    {TEXT_LAPS, "Laps"},
    {TEXT_ALL_ACTIVITIES, "All activities"},
    {TEXT_RECYCLE_BIN, "Recycle Bin"},
    {TEXT_LOG_ANALYZE, "Log Analyze"},
    {TEXT_CONFIRM_CAPTION, "Confirm delete"},
    {TEXT_CONFIRM_RECYCLE, "Are you sure you want to send log to the recycle bin?"},
    {TEXT_CONFIRM_DELETE, "Are you sure you want to delete logs PERMANENTLY?"},
    {TEXT_EXPORT_TITLE, "Export Log Analyze data"},
    {TEXT_EMAIL_SUBJECT, "Analyzed q5/q7 logs"},
    {own(TEXT_EXPORT_NOT_WRITTEN), "The file %s could not be written."},
    {own(TEXT_LOG_NOT_STORED), "The log could not be stored: %s."},

    // log details and manual logs: notes hint and range messages
    {TEXT_NOTES_HINT, "Type notes here"},
    {TEXT_HR_RANGE, "HR value should be between %d - %d"},
    {TEXT_TRAINING_EFFECT_RANGE, "Training Effect should be between %.1f - %.1f"},
    {TEXT_ENERGY_RANGE, "Energy consumption should be between %d - %d"},
    {TEXT_WEIGHT_RANGE, "Weight should be between %d - %d %s"},

    // log print-out
    {TEXT_YES, "Yes"},
    {TEXT_NO, "No"},

    // printing
    {TEXT_NO_PRINTER, "No default printer detected!"},
    {own(TEXT_NOT_PRINTED), "The print-out could not be sent to the printer %s."},
    {own(TEXT_PRINTER_GONE), "The printer %s is no longer there. Choose another printer."},
    {own(TEXT_NO_ANSWER), "The printing system does not answer. Try again later."},
    {own(TEXT_NOTHING_SENT),
     "The printing system does not answer. Nothing was sent to the printer %s; try again later."},
    {own(TEXT_MAYBE_SENT),
     "The printing system does not answer. The print-out for the printer %s may still come out "
     "once it answers again."},
    {own(TEXT_SENDING_PRINT_OUT), "Sending the print-out to the printer %s..."},
    {own(TEXT_PAUSED), "The printer %s is paused. The print-out waits there until the printer is resumed."},
    {own(TEXT_PRINTING_UNUSABLE),
     "The printing system cannot be used. The cause is written in the program's error log."},
    {own(TEXT_UNUSABLE_NOTHING_SENT),
     "The printing system cannot be used. Nothing was sent to the printer %s; the cause is written in the "
     "program's error log."},

    // reports: styles, pie grouping and zone labels
    {TEXT_WEEKLY, "Weekly"},
    {TEXT_MONTHLY, "Monthly"},
    {TEXT_YEARLY, "Yearly"},
    {TEXT_OTHER, "Other"},
    {TEXT_HR_BELOW, "HR Below"},
    {TEXT_HR_ABOVE, "HR Above"},
    {TEXT_ZONE_BAR_BELOW, "HR Below"},
    {TEXT_ZONE_BAR_1, "Zone 1"},
    {TEXT_ZONE_BAR_2, "Zone 2"},
    {TEXT_ZONE_BAR_3, "Zone 3"},
    {TEXT_ZONE_BAR_ABOVE, "HR Above"},
    {own(TEXT_REPLACE), "%s already exists.\nDo you want to replace it?"},

    // upload of a log to the web service: status lines
    {TEXT_CONNECTING, "Connecting to Webvo"},
    {TEXT_CONNECTED, "Connected to Webvo"},
    {TEXT_SENDING, "Sending Log to Webvo"},
    {TEXT_CONNECTION_FAILED, "Connection Failed, check your network connection"},
    {TEXT_TRANSFERRED, "Log Transferred!"},
    {TEXT_LOGIN_INVALID, "Webvo username or password invalid!"},
    {TEXT_SEND_FAILED, "Sending log to Webvo failed"},
    {own(TEXT_NO_ADDRESS), "No web-service address is set."},
    {own(TEXT_MESSAGE_NOT_WRITTEN), "The upload message could not be written."},
    {own(TEXT_REPLY_TOO_LARGE), "The reply of the web service is too large."},
    {own(TEXT_UPLOAD_STOPPED), "The upload was stopped."},
    {own(TEXT_WORK_FILES), "The upload's work files could not be written."},
    {own(TEXT_REDIRECTED),
     "The web service sent the upload on to another address (HTTP %d), where it is not sent."},
    {own(TEXT_SIGN_IN_ASKED),
     "The web service asked for a sign-in of its own (HTTP %d), which the upload does not give."},
    {own(TEXT_REPLY_MALFORMED), "The reply of the web service states a length that is not possible."},
    {own(TEXT_REPLY_CUT_SHORT), "The reply of the web service broke off before all of it had come."},
    {own(TEXT_TIMED_OUT), "No answer came from the web service within the time allowed."},
    {own(TEXT_NOT_HTTP), "The answer of the web service is not an HTTP reply."},
    {own(TEXT_PROXY_SIGN_IN),
     "The proxy %s on the way to the web service asked for a sign-in (HTTP 407), which the "
     "upload does not give."},
    {own(TEXT_PROXY_FAILED),
     "The proxy %s on the way to the web service could not be reached or broke off the "
     "connection."},
    {own(TEXT_BAD_ADDRESS), "The web-service address is not usable."},
    {own(TEXT_NO_REPLY), "The web service answered without a reply (HTTP %d)."},
    {own(TEXT_REPLY_UNREADABLE), "The reply of the web service could not be read (HTTP %d)."},
    {own(TEXT_ERROR_ANSWER), "The web service answered with an error (HTTP %d) and no reply of its own."},
    {own(TEXT_NOT_A_REPLY), "The web service answered HTTP %d, which is no reply to an upload."},
    {own(TEXT_NO_HTTP_REPLY), "The connection to the web service ended before an HTTP reply came."},
    {own(TEXT_PROXY_REFUSED), "The proxy %s on the way to the web service refused to pass the upload on."},
    {own(TEXT_CERTIFICATE_UNKNOWN_ISSUER),
     "The certificate of %s is from an issuer this computer does not trust. Nothing was sent."},
    {own(TEXT_CLIENT_UNAVAILABLE), "The upload part of the program could not be loaded: %s"},
    {own(TEXT_CERTIFICATE_EXPIRED), "The certificate of %s has expired. Nothing was sent."},
    {own(TEXT_CERTIFICATE_NOT_YET_VALID),
     "The certificate of %s is not valid yet by this computer's clock. Nothing was sent."},
    {own(TEXT_CERTIFICATE_SELF_SIGNED),
     "The certificate of %s is self-signed, and this computer does not trust it. Nothing was "
     "sent."},
    {own(TEXT_CERTIFICATE_OTHER_NAME),
     "The certificate of %s is made out to another name. Nothing was sent."},
    {own(TEXT_CERTIFICATE_UNTRUSTED), "The certificate of %s is not trusted. Nothing was sent."},
    {own(TEXT_PROXY_UNREADABLE),
     "The proxy address that the settings give for %s cannot be read, so nothing was sent (an @, "
     "/, ? or # in its user name or password is written %%40, %%2F, %%3F or %%23)."},
    {own(TEXT_PROXY_SIGN_IN_REFUSED),
     "The proxy %s on the way to the web service refused the user name and password that the "
     "proxy settings give (HTTP 407)."},
    {own(TEXT_TIMED_OUT_THROUGH_PROXY),
     "No answer came through the proxy %s from the web service within the time allowed."},
    {own(TEXT_PROXY_UNUSABLE),
     "The settings give a proxy of a kind the upload cannot use: %s. Nothing was sent."},
    // What the certificate texts name for a proxy's certificate.
    {own(TEXT_THE_PROXY), "the proxy %s"},
    // A time-out before anything was sent, while the upload's way was asked.
    {own(TEXT_PROXY_NAME_SILENT),
     "No answer came from the name server for the address of the proxy %s within the time allowed, so "
     "nothing was sent."},
    {own(TEXT_PROXY_CONFIGURATION_SILENT),
     "No answer came from the proxy configuration within the time allowed, so nothing was sent."},
    {own(TEXT_PROXY_CONFIGURATION_AT_SILENT),
     "No answer came within the time allowed from the proxy configuration at %s that a proxy variable "
     "names, or from the desktop's proxy settings, which go before it where the desktop sets a proxy; "
     "nothing was sent."},
    {own(TEXT_PROXY_PORT_UNREADABLE),
     "The proxy address that the settings give for %s cannot be read, so nothing was sent: its port "
     "is not a number from 0 to 65535."},
    {own(TEXT_PROXY_BLANK),
     "The proxy address that the settings give for %s cannot be read, so nothing was sent: a blank "
     "stands in its host or port (at its end, perhaps)."},
    {own(TEXT_PROXY_ADDRESS_UNREADABLE),
     "The proxy address that the settings give for %s cannot be read, so nothing was sent."},
    {own(TEXT_PROXY_UNKNOWN),
     "The name of the proxy %s on the way to the web service cannot be found, so nothing was sent."},
    // The proxies of a list that were tried in turn, parted by commas.
    {own(TEXT_PROXIES_UNREACHED),
     "None of the proxies that the proxy settings give could be reached (%s), so nothing was sent."},
    {own(TEXT_WAYS_UNREACHED),
     "None of the proxies that the proxy settings give could be reached (%s), nor the web service "
     "directly, so nothing was sent."},
    {own(TEXT_PROXY_SIGN_IN_BLANK),
     "The proxy address that the settings give for %s cannot be read, so nothing was sent: a blank "
     "stands in its user name or password (written %%20 there, it is read)."},

    // data file import
    {TEXT_SELECT_IMPORT, "Select file to import"},
    {TEXT_ONLY_Q5_OR_MANUAL, "You can import only Q5/Q7 or manual logs."},
    {TEXT_LOG_EXISTS, "Log already exists. Do you want to replace it with this log?"},
    {own(TEXT_TOO_LARGE), "The file is too large to import."},
    {own(TEXT_START_NOT_VALID), "The log's start time is not valid."},
    {own(TEXT_FILE_NOT_WRITTEN), "The file %s could not be written: %s."},

    // backup and restore of a user's folder
    {TEXT_BACKUP_FILES, "Backup files"},
    {TEXT_IMPORT_BACKUP, "Import backup file"},
    {TEXT_CREATE_BACKUP, "Create backup file"},
    {own(TEXT_BACKUP_NOT_WRITTEN), "The backup could not be written."},
    {own(TEXT_NOT_RESTORED), "The backup could not be restored."},
    {own(TEXT_NOT_A_BACKUP), "The file is not a backup of a user."},
    {own(TEXT_LEFT_OUT), "The backup was written without these files, which could not be restored:\n%s"},
    {own(TEXT_SKIPPED), "The backup was restored without these files:\n%s"},
    {own(TEXT_MORE_FILES), "and %d more"},
    {own(TEXT_NO_ROOM), "There is not enough free disk space to restore the backup."},
    {own(TEXT_NAME_SHARED), "%s (entry %d of the backup; another entry has the same name)"},

    // e-mail through the desktop's mail program
    {own(TEXT_NOT_HANDED), "The e-mail could not be handed to the mail client."},
    {own(TEXT_NO_MAIL_PROGRAM_KEPT),
     "No mail program was found to send the e-mail. Its attachments are in the folder:\n%s"},
    {own(TEXT_NO_MAIL_PROGRAM),
     "No mail program was found to send the e-mail. Its attachments are in this folder until the "
     "program is closed:\n%s"},

    // help file of the main window; a path stands on a line of its own
    {TEXT_HELP_FILE, "KelvadoZolt_EN.chm"},
    {own(TEXT_MISSING), "This help page cannot be found:\n%s"},
    {own(TEXT_HELP_NOT_SHOWN), "No program was found to show the help. The help is in the file:\n%s"},
    {own(TEXT_REFUSED), "This help page is not opened, because %s:\n%s"},

    // why a file the program would load or open is not used; the first names the file
    {own(TEXT_NOT_USED), "%s is not used, because %s."},
    {own(TEXT_OTHER_OWNER), "%s belongs to another user (%s)"},
    {own(TEXT_OTHERS_WRITE), "all users may change %s"},
    {own(TEXT_GROUP_WRITES), "the group %s may change %s"},
    {own(TEXT_NOT_CHECKED), "%s could not be checked (%s)"},
    {own(TEXT_NOT_READ), "%s could not be read (%s)"},
    {own(TEXT_NOT_THERE), "%s is not there"},
    {own(TEXT_NOR_THERE), "%s, nor is %s"},

    // settings frame: language choice and renaming the user
    {TEXT_LANGUAGE_SHUTDOWN, "Program will shutdown after selecting language."},
    {own(TEXT_RENAME_FAILED), "The user could not be renamed."},

    // the start of the program
    {own(TEXT_DISK_FULL),
     "The disk of the data folder \"%s\" is full. Changes cannot be stored until space is freed on it."},
    {own(TEXT_NOT_CREATED), "The data folder \"%s\" cannot be created: %s."},
    {own(TEXT_NOT_WRITABLE), "The data folder \"%s\" cannot be written: %s."},
};

#undef HEAVY_EXERCISE

// Compares each pair of entries once and stops at the first two that share a number. The
// comparison is on the values and not on the names, so two different TEXT_ constants that were
// given the same number are caught as well as one constant listed twice. Equal texts are no clash:
// "HR Below" stands under both TEXT_HR_BELOW and TEXT_ZONE_BAR_BELOW, which lets a translation
// word the two places differently. Being constexpr, it can run inside the static_assert below, so
// the pairwise work costs compile time and nothing when the program starts.
constexpr bool hasUniqueIds() {
    // The array's length comes from its initializer, so this count follows when an entry is added
    // or removed and there is no number to keep in step. Padding inside StringTableEntry does no
    // harm, as it is part of both sizes: with 16 bytes for an entry, three entries take 48 bytes
    // and 48 / 16 gives 3. The division holds because ENTRIES is visible here as an array; on a
    // pointer to its first entry it would give a wrong count.
    constexpr std::size_t n = sizeof ENTRIES / sizeof ENTRIES[0];
    // The inner loop starts at i + 1 for two reasons: an entry compared with itself would always
    // match and make the check fail, and a pair seen as (0, 2) need not be seen again as (2, 0).
    // Four entries give the pairs (0,1), (0,2), (0,3), (1,2), (1,3) and (2,3), which is 4 * 3 / 2
    // = 6. For the last i the inner loop has nothing to do, so j never indexes past the end.
    // Comparing all pairs needs no sorted table, which leaves the entries free to stay grouped by
    // feature. The work grows with the square of the entry count.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (ENTRIES[i].id == ENTRIES[j].id)
                return false;
    // Reached when no pair matched. A table of a single entry gets here too, since it has no pair
    // to compare.
    return true;
}
// This is what makes the check run: each compile of the table evaluates it, and a repeated number
// stops the build before a lookup could meet two texts for one id. It covers what own() does not,
// because own() sees one number at a time: two added texts that both use 4200 each pass own() and
// are stopped here. The message does not say which id is repeated, so look first at the numbers
// given last. It has to stand after both ENTRIES and the body of hasUniqueIds(), as the compiler
// needs the two complete to evaluate the call.
static_assert(hasUniqueIds(), "a string id is listed twice");

} // namespace

// The way to the table from outside, since ENTRIES has internal linkage in the unnamed namespace.
// The span owns nothing; it points at an array with static storage whose texts are string
// literals, so the view and the text pointers in it stay valid for the whole run and must not be
// freed. The table is a compile-time constant and needs no initialization at run time, so even the
// constructor of a global object in another source file can call this without depending on the
// order of start-up. The entries are const: a replacement text has to be kept somewhere else, and
// the English one remains here to go back to.
std::span<const StringTableEntry> englishStringTable() {
    // The span is built from the array itself and takes its length from the array's type, so no
    // count is passed and no entry is copied. A new entry shows up in the span's size once this
    // source file is compiled again; the header declares no length that would have to change with
    // it.
    return ENTRIES;
}

} // namespace Norvak::SwToolkit
