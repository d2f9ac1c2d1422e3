// The program's English texts, by number. Other languages replace them
// through language files; the numbers never change.
//
// Numbers 1001 to 4123 are the language files' range: a language file may
// give a text of any of them. A text this program adds is marked own() and
// takes a number above that range, so that no language file's text of that
// number replaces it.
#include "toolkit/stringmanager.h"

#include <cstddef>

namespace Norvak::SwToolkit {
namespace {

// The text of activity classes 4 to 7 starts with the same sentence.
#define HEAVY_EXERCISE                                                                                       \
    "Participate regularly in heavy physical exercise such as running or jogging, swimming, cycling, "       \
    "rowing, skipping rope, running in place or engaging vigorous aerobic activity type exercise such as "   \
    "tennis, basketball or handball. "

constexpr int LAST_LANGUAGE_FILE_ID = 4123;

consteval int own(int id) {
    if (id <= LAST_LANGUAGE_FILE_ID)
        throw "a text the program adds takes a number above the language files' range";
    return id;
}

constexpr StringTableEntry ENTRIES[] = {
    // calendar and log grid: week labels, bar tips and period summaries
    {1007, "Week"},
    {1020, "Logs"},
    {1125, " in day"},
    {1130, " in week"},
    {1135, " in month"},
    {1140, " in year"},
    {1830, "Week %d of year %d"},
    {own(4189), "Logs that could not be read: %d"},

    // feeling of a log
    {1030, "1 Bad"},
    {1034, "2 Could be better"},
    {1025, "3 Average"},
    {1035, "4 Good"},
    {1040, "5 Excellent"},

    // activities of a user and the settings frame's activity list
    {1900, "Undefined Activity"},
    {1901, "Running"},
    {1902, "Biking"},
    {1090, "Activity"},
    {1095, "New Activity"},
    {1912, "Delete Activity?"},
    {4123, "Are you sure you want to delete this activity?"},

    // series the calendar can draw on its secondary axis
    {1938, "No other data"},
    {1315, "Distance"},
    {1947, "Training Effect"},
    {1939, "Resting HR"},
    {1724, "Weight"},
    {1725, "Feeling"},
    {1948, "Energy Consumption"},
    {1240, "Speed"},

    // tools frame: training view and bar style choices
    {1924, "Training Effect View"},
    {1925, "Time View"},
    {1926, "HR Zones"},
    {1927, "HR Limits"},

    // calendar bars: heart-rate limits and zones
    {1934, "No HR data"},
    {1760, "Below"},
    {1759, "In"},
    {1758, "Above"},
    {1905, "Zone %d"},

    // training-effect classes: axis labels, band titles and print-outs
    {1919, "Minor"},
    {1920, "Maintaining"},
    {1921, "Improving"},
    {1922, "Highly Improving"},
    {1923, "Overreaching"},
    {1949, "Overreaching training"},
    {1950, "Highly improving training"},
    {1951, "Improving training"},
    {1952, "Maintaining training"},
    {1953, "Minor Training"},
    {1954, "Activity Class"},

    // activity classes of the user's settings
    {1565, "Do not participate regularly in programmed recreation sport or heavy physical activity. Avoid "
           "walking or exertion, e.g., always use elevator, drive whenever possible instead of walking."},
    {1570, "Do not participate regularly in programmed recreation sport or heavy physical activity. Walk for "
           "pleasure, routinely use stairs, occasionally exercise sufficiently to cause heavy breathing or "
           "perspiration"},
    {1575, "Participate regularly in recreation or work requiring modest physical activity, such as golf, "
           "horseback riding, calisthenics, gymnastics, table tennis, bowling, weight lifting, yard work, 10 "
           "to 60 minutes per week"},
    {1580,
     "Participate regularly in recreation or work requiring modest physical activity, such as golf, "
     "horseback riding, calisthenics, gymnastics, table tennis, bowling, weight lifting, yard work, over "
     "an hour per week."},
    {1585, HEAVY_EXERCISE "Run less than one mile per week or spend less than 30 minutes per week in "
                          "comparable physical activity."},
    {1590, HEAVY_EXERCISE "Run 1 to 5 miles per week or spend 30 to 60 minutes per week in comparable "
                          "physical activity."},
    {1595, HEAVY_EXERCISE "Run 5 to 10 miles per week or spend 1 to 3 hours per week in comparable physical "
                          "activity."},
    {1600, HEAVY_EXERCISE "Run over 10 miles per week or spend over 3 hours per week in comparable physical "
                          "activity."},
    {1566, "Municipal level"},
    {1567, "Regional/provincial level"},
    {1568, "National level"},
    {1569, "National championship level"},
    {1571, "World-class level"},

    // settings frame: range messages
    {1322, "Maximum heart rate value should be between %d - %d beat/min"},

    // device state line of the status bar and the progress panels
    {1943, "Plug in vrex to PC"},
    {1944, "Communication failure"},
    {1941, "Accept incoming conn."},
    {1797, "Downloading settings"},
    {1942, "Downloading Logs"},
    {1940, "Waiting for connection"},
    {1945, "Connection cancelled"},
    {1946, "Transfer Completed"},
    {3012, "Waiting for Heart Rate"},
    {3013, "Receiving Heart Rate"},
    {3014, "Initializing PC Vrex..."},

    // live monitoring view and its run
    {own(4175), "The monitoring run could not be stored."},
    {own(4176), "Live monitoring"},
    {own(4177), "Check your Heart Rate belt connection!"},
    {own(4178), "Cancel monitoring"},
    {own(4179), "Stop monitoring"},
    {4095, "Peak level"},
    {4096, "Average level"},
    {own(4180), "Background colors:"},
    {own(4181), "Off"},
    {own(4182), "Zones"},
    {own(4183), "Limits"},
    {own(4184), "Stop"},

    // connect guide: title, the two steps and their hints
    {own(4136), "Connection wizard"},
    {own(4137), "Plug in your PC Vrex to your computer"},
    {own(4138), "Press the lower left button on your heart rate monitor for a few seconds to connect"},
    {own(4139), "Remove the PC Vrex Lid and insert the PC Vrex into a USB slot in your computer"},
    {own(4140), "Your heart rate monitor will notify \"pc transfer\" when connection is made"},
    {own(4141), "Close"},

    // start-up, welcome, tools bar and about views
    {own(4143), "Starting up Norvak Kelvado Zolt..."},
    {own(4144), "Part of the Norvak family of training software"},
    {own(4145), "Welcome to Norvak Kelvado Zolt"},
    {own(4146), "Welcome!"},
    {own(4147), "Please create a username:"},
    {own(4148), "Save"},
    {own(4149), "Create new user"},
    {own(4150), "Cancel"},
    {own(4151), "Don't create new user"},
    {own(4152),
     "If you do not wish to create a username yet, pressing 'cancel'\nwill start up the software with "
     "a test user's data"},
    {own(4153), "The user could not be created."},
    {own(4201), "The user could not be created: %s."},
    {own(4154), "User"},
    {own(4155), "Test logs only"},
    {own(4156), "Set the Test log filter."},
    {own(4157), "Show"},
    {own(4158), "and"},
    {own(4159), "with time as"},
    {own(4160), "About Norvak Kelvado Zolt"},
    {own(4161), "Norvak Kelvado Zolt, the training diary for endurance athletes"},
    {own(4162), "Support and instructions: see the help pages installed with the program"},
    {own(4163), "Copyright Norvak. All rights reserved."},

    // end of a download
    {1931, "Completed"},
    {1932, "new logs"},
    {1933, "corrupted"},
    {own(4200), "not stored"},
    {own(4199), "%d of the downloaded logs could not be stored: %s."},

    // pairing a wrist unit with the current user
    {3000, "Pair this device to current userprofile?"},
    {3001, "\nDevices gender and birthday:\n"},
    {3002, "Male"},
    {3003, "Female"},
    {3004, "\n\nCurrent profiles gender and birthday:\n"},
    {3005, "\n\nPress Ok to accept or Cancel to ignore connection."},

    // users: the placeholder entry, new-user hints, removal
    {1913, "New User"},
    {1929, "Write individual user name and click save or press enter."},
    {1930, "User already exists!"},
    {2000, "User cannot be removed. \n There has to be at least one user"},
    {own(4185), "Remove User"},
    {own(4186), "Remove the user \"%s\" and all of its logs?\n\nThis cannot be undone."},
    {own(4187), "User name is too long!"},
    {own(4188), "User name cannot hold this character!"},

    // log grid and recycle bin
    {1819, "General info"},
    {1820, "Laps"},
    {1822, "All activities"},
    {1823, "Recycle Bin"},
    {1824, "Log Analyze"},
    {1825, "Confirm delete"},
    {1826, "Are you sure you want to send log to the recycle bin?"},
    {1831, "Are you sure you want to delete logs PERMANENTLY?"},
    {1827, "Export Log Analyze data"},
    {1829, "Analyzed q5/q7 logs"},
    {own(4135), "The file %s could not be written."},
    {own(4198), "The log could not be stored: %s."},

    // log details and manual logs: notes hint and range messages
    {1917, "Type notes here"},
    {1807, "HR value should be between %d - %d"},
    {1808, "Training Effect should be between %.1f - %.1f"},
    {1818, "Energy consumption should be between %d - %d"},
    {4005, "Weight should be between %d - %d %s"},

    // log print-out
    {1936, "Yes"},
    {1937, "No"},

    // printing
    {1817, "No default printer detected!"},
    {own(4390), "The print-out could not be sent to the printer %s."},
    {own(4391), "The printer %s is no longer there. Choose another printer."},
    {own(4420), "The printing system does not answer. Try again later."},
    {own(4421), "The printing system does not answer. Nothing was sent to the printer %s; try again later."},
    {own(4422), "The printing system does not answer. The print-out for the printer %s may still come out "
                "once it answers again."},
    {own(4423), "Sending the print-out to the printer %s..."},
    {own(4424), "The printer %s is paused. The print-out waits there until the printer is resumed."},

    // reports: styles, pie grouping and zone labels
    {1907, "Weekly"},
    {1908, "Monthly"},
    {1909, "Yearly"},
    {1918, "Other"},
    {1904, "HR Below"},
    {1906, "HR Above"},
    {3007, "HR Below"},
    {3008, "Zone 1"},
    {3009, "Zone 2"},
    {3010, "Zone 3"},
    {3011, "HR Above"},
    {own(4197), "%s already exists.\nDo you want to replace it?"},

    // upload of a log to the web service: status lines
    {1812, "Connecting to Webvo"},
    {1810, "Connected to Webvo"},
    {1811, "Sending Log to Webvo"},
    {1809, "Connection Failed, check your network connection"},
    {1815, "Log Transferred!"},
    {1814, "Webvo username or password invalid!"},
    {1813, "Sending log to Webvo failed"},
    {own(4190), "No web-service address is set."},
    {own(4191), "The upload message could not be written."},
    {own(4192), "The reply of the web service is too large."},
    {own(4193), "The upload was stopped."},
    {own(4194), "The upload's work files could not be written."},
    {own(4131), "The web service sent the upload on to another address (HTTP %d), where it is not sent."},
    {own(4132), "The web service asked for a sign-in of its own (HTTP %d), which the upload does not give."},
    {own(4133), "The reply of the web service states a length that is not possible."},
    {own(4134), "The reply of the web service broke off before all of it had come."},
    {own(4300), "No answer came from the web service within the time allowed."},
    {own(4301), "The answer of the web service is not an HTTP reply."},
    {own(4302), "The proxy %s on the way to the web service asked for a sign-in (HTTP 407), which the "
                "upload does not give."},
    {own(4303), "The proxy %s on the way to the web service could not be reached or broke off the "
                "connection."},
    {own(4304), "The web-service address is not usable."},
    {own(4305), "The web service answered without a reply (HTTP %d)."},
    {own(4306), "The reply of the web service could not be read (HTTP %d)."},
    {own(4307), "The web service answered with an error (HTTP %d) and no reply of its own."},
    {own(4308), "The web service answered HTTP %d, which is no reply to an upload."},
    {own(4309), "The connection to the web service ended before an HTTP reply came."},
    {own(4310), "The proxy %s on the way to the web service refused to pass the upload on."},
    {own(4311), "The certificate of %s is from an issuer this computer does not trust. Nothing was sent."},
    {own(4312), "The upload part of the program could not be loaded: %s"},
    {own(4313), "The certificate of %s has expired. Nothing was sent."},
    {own(4314), "The certificate of %s is not valid yet by this computer's clock. Nothing was sent."},
    {own(4315), "The certificate of %s is self-signed, and this computer does not trust it. Nothing was "
                "sent."},
    {own(4316), "The certificate of %s is made out to another name. Nothing was sent."},
    {own(4317), "The certificate of %s is not trusted. Nothing was sent."},
    {own(4318), "The proxy address that the settings give for %s cannot be read, so nothing was sent (an @ "
                "or / in its user name or password is written %%40 or %%2F)."},
    {own(4319), "The proxy %s on the way to the web service refused the user name and password that the "
                "proxy settings give (HTTP 407)."},
    {own(4320), "No answer came through the proxy %s from the web service within the time allowed."},

    // data file import
    {1935, "Select file to import"},
    {4002, "You can import only Q5/Q7 or manual logs."},
    {4003, "Log already exists. Do you want to replace it with this log?"},
    {own(4164), "The file is too large to import."},
    {own(4165), "The log's start time is not valid."},
    {own(4195), "The file %s could not be written: %s."},

    // backup and restore of a user's folder
    {1914, "Backup files"},
    {1915, "Import backup file"},
    {1916, "Create backup file"},
    {own(4166), "The backup could not be written."},
    {own(4167), "The backup could not be restored."},
    {own(4168), "The file is not a backup of a user."},
    {own(4169), "The backup was written without these files, which could not be restored:\n%s"},
    {own(4170), "The backup was restored without these files:\n%s"},
    {own(4171), "and %d more"},
    {own(4172), "There is not enough free disk space to restore the backup."},
    {own(4350), "%s (entry %d of the backup; another entry has the same name)"},

    // e-mail through the desktop's mail program
    {own(4173), "The e-mail could not be handed to the mail client."},
    {own(4370), "No mail program was found to send the e-mail. Its attachments are in the folder:\n%s"},
    {own(4380), "No mail program was found to send the e-mail. Its attachments are in this folder until the "
                "program is closed:\n%s"},

    // help file of the main window; a path stands on a line of its own
    {3006, "KelvadoZolt_EN.chm"},
    {own(4142), "This help page cannot be found:\n%s"},
    {own(4174), "No program was found to show the help. The help is in the file:\n%s"},
    {own(4404), "This help page is not opened, because %s:\n%s"},

    // why a file the program would load or open is not used; the first names the file
    {own(4403), "%s is not used, because %s."},
    {own(4400), "%s belongs to another user (%s)"},
    {own(4401), "users other than its owner may change %s"},
    {own(4402), "%s could not be checked (%s)"},

    // settings frame: language choice and renaming the user
    {4000, "Program will shutdown after selecting language."},
    {own(4196), "The user could not be renamed."},

    // the start of the program
    {own(4130),
     "The disk of the data folder \"%s\" is full. Changes cannot be stored until space is freed on it."},
    {own(4410), "The data folder \"%s\" cannot be created: %s."},
    {own(4411), "The data folder \"%s\" cannot be written: %s."},
};

#undef HEAVY_EXERCISE

constexpr bool hasUniqueIds() {
    constexpr std::size_t n = sizeof ENTRIES / sizeof ENTRIES[0];
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (ENTRIES[i].id == ENTRIES[j].id)
                return false;
    return true;
}
static_assert(hasUniqueIds(), "a string id is listed twice");

} // namespace

std::span<const StringTableEntry> englishStringTable() {
    return ENTRIES;
}

} // namespace Norvak::SwToolkit
