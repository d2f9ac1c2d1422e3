#pragma once

// The numbers of the program's texts, by name. A language file gives its texts
// by these numbers, so a number never changes; the English text of each name
// stands beside it in the string table (stringtable_en.cpp), and
// StringManager::getString(TEXT_...) fetches it in the interface language.
namespace Norvak {

// calendar and log grid: week labels, bar tips and period summaries
inline constexpr int TEXT_WEEK = 1007;
inline constexpr int TEXT_LOGS = 1020;
inline constexpr int TEXT_IN_DAY = 1125;
inline constexpr int TEXT_IN_WEEK = 1130;
inline constexpr int TEXT_IN_MONTH = 1135;
inline constexpr int TEXT_IN_YEAR = 1140;
inline constexpr int TEXT_WEEK_OF_YEAR = 1830;
inline constexpr int TEXT_UNREAD_LOGS = 4189;

// feeling of a log
inline constexpr int TEXT_FEELING_BAD = 1030;
inline constexpr int TEXT_FEELING_COULD_BE_BETTER = 1034;
inline constexpr int TEXT_FEELING_AVERAGE = 1025;
inline constexpr int TEXT_FEELING_GOOD = 1035;
inline constexpr int TEXT_FEELING_EXCELLENT = 1040;

// activities of a user and the settings frame's activity list
inline constexpr int TEXT_UNDEFINED_ACTIVITY = 1900;
inline constexpr int TEXT_RUNNING = 1901;
inline constexpr int TEXT_BIKING = 1902;
inline constexpr int TEXT_ACTIVITY = 1090;
inline constexpr int TEXT_NEW_ACTIVITY = 1095;
inline constexpr int TEXT_DELETE_ACTIVITY = 1912;
inline constexpr int TEXT_DELETE_ACTIVITY_CAPTION = 4123;

// series the calendar can draw on its secondary axis
inline constexpr int TEXT_NO_OTHER_DATA = 1938;
inline constexpr int TEXT_DISTANCE = 1315;
inline constexpr int TEXT_TRAINING_EFFECT = 1947;
inline constexpr int TEXT_RESTING_HR = 1939;
inline constexpr int TEXT_WEIGHT = 1724;
inline constexpr int TEXT_FEELING = 1725;
inline constexpr int TEXT_ENERGY_CONSUMPTION = 1948;
inline constexpr int TEXT_SPEED = 1240;

// tools frame: training view and bar style choices
inline constexpr int TEXT_TRAINING_EFFECT_VIEW = 1924;
inline constexpr int TEXT_TIME_VIEW = 1925;
inline constexpr int TEXT_HR_ZONES = 1926;
inline constexpr int TEXT_HR_LIMITS = 1927;

// calendar bars: heart-rate limits and zones
inline constexpr int TEXT_NO_HR_DATA = 1934;
inline constexpr int TEXT_BELOW = 1760;
inline constexpr int TEXT_IN = 1759;
inline constexpr int TEXT_ABOVE = 1758;
inline constexpr int TEXT_ZONE = 1905;

// training-effect classes: axis labels, band titles and print-outs; the five
// class names follow one another, counted from TEXT_MINOR
inline constexpr int TEXT_MINOR = 1919;
inline constexpr int TEXT_MAINTAINING = 1920;
inline constexpr int TEXT_IMPROVING = 1921;
inline constexpr int TEXT_HIGHLY_IMPROVING = 1922;
inline constexpr int TEXT_OVERREACHING = 1923;
inline constexpr int TEXT_OVERREACHING_TRAINING = 1949;
inline constexpr int TEXT_HIGHLY_IMPROVING_TRAINING = 1950;
inline constexpr int TEXT_IMPROVING_TRAINING = 1951;
inline constexpr int TEXT_MAINTAINING_TRAINING = 1952;
inline constexpr int TEXT_MINOR_TRAINING = 1953;
inline constexpr int TEXT_ACTIVITY_CLASS = 1954;

// activity classes of the user's settings
inline constexpr int TEXT_CLASS_INACTIVE = 1565;
inline constexpr int TEXT_CLASS_WALKS = 1570;
inline constexpr int TEXT_CLASS_MODEST_UNDER_HOUR = 1575;
inline constexpr int TEXT_CLASS_MODEST_OVER_HOUR = 1580;
inline constexpr int TEXT_CLASS_RUNS_UNDER_1_MILE = 1585;
inline constexpr int TEXT_CLASS_RUNS_1_TO_5_MILES = 1590;
inline constexpr int TEXT_CLASS_RUNS_5_TO_10_MILES = 1595;
inline constexpr int TEXT_CLASS_RUNS_OVER_10_MILES = 1600;
inline constexpr int TEXT_CLASS_MUNICIPAL = 1566;
inline constexpr int TEXT_CLASS_REGIONAL = 1567;
inline constexpr int TEXT_CLASS_NATIONAL = 1568;
inline constexpr int TEXT_CLASS_CHAMPIONSHIP = 1569;
inline constexpr int TEXT_CLASS_WORLD_CLASS = 1571;

// settings frame: range messages
inline constexpr int TEXT_MAX_HR_RANGE = 1322;

// device state line of the status bar and the progress panels
inline constexpr int TEXT_PLUG_IN_VREX = 1943;
inline constexpr int TEXT_COMMUNICATION_FAILURE = 1944;
inline constexpr int TEXT_ACCEPT_CONNECTION = 1941;
inline constexpr int TEXT_DOWNLOADING_SETTINGS = 1797;
inline constexpr int TEXT_DOWNLOADING_LOGS = 1942;
inline constexpr int TEXT_WAITING_FOR_CONNECTION = 1940;
inline constexpr int TEXT_CONNECTION_CANCELLED = 1945;
inline constexpr int TEXT_TRANSFER_COMPLETED = 1946;
inline constexpr int TEXT_WAITING_FOR_HR = 3012;
inline constexpr int TEXT_RECEIVING_HR = 3013;
inline constexpr int TEXT_INITIALIZING_VREX = 3014;

// live monitoring view and its run
inline constexpr int TEXT_RUN_NOT_STORED = 4175;
inline constexpr int TEXT_MONITOR_TITLE = 4176;
inline constexpr int TEXT_CHECK_CONNECTION = 4177;
inline constexpr int TEXT_CANCEL_MONITORING = 4178;
inline constexpr int TEXT_STOP_MONITORING = 4179;
inline constexpr int TEXT_PEAK_LEVEL = 4095;
inline constexpr int TEXT_AVERAGE_LEVEL = 4096;
inline constexpr int TEXT_BACK_COLOURS = 4180;
inline constexpr int TEXT_OFF = 4181;
inline constexpr int TEXT_ZONES = 4182;
inline constexpr int TEXT_LIMITS = 4183;
inline constexpr int TEXT_STOP = 4184;

// connect guide: title, the two steps and their hints
inline constexpr int TEXT_GUIDE_TITLE = 4136;
inline constexpr int TEXT_GUIDE_PLUG_IN = 4137;
inline constexpr int TEXT_GUIDE_CONNECT = 4138;
inline constexpr int TEXT_GUIDE_PLUG_IN_HINT = 4139;
inline constexpr int TEXT_GUIDE_CONNECT_HINT = 4140;
inline constexpr int TEXT_CLOSE = 4141;

// start-up, welcome, tools bar and about views
inline constexpr int TEXT_STARTING = 4143;
inline constexpr int TEXT_FAMILY = 4144;
inline constexpr int TEXT_WELCOME_TITLE = 4145;
inline constexpr int TEXT_WELCOME = 4146;
inline constexpr int TEXT_CREATE_USER_NAME = 4147;
inline constexpr int TEXT_SAVE = 4148;
inline constexpr int TEXT_SAVE_HINT = 4149;
inline constexpr int TEXT_CANCEL = 4150;
inline constexpr int TEXT_CANCEL_HINT = 4151;
inline constexpr int TEXT_TEST_USER = 4152;
inline constexpr int TEXT_USER_NOT_CREATED = 4153;
inline constexpr int TEXT_USER_NOT_CREATED_BECAUSE = 4201;
inline constexpr int TEXT_USER = 4154;
inline constexpr int TEXT_TEST_LOGS = 4155;
inline constexpr int TEXT_TEST_LOGS_HINT = 4156;
inline constexpr int TEXT_SHOW = 4157;
inline constexpr int TEXT_AND = 4158;
inline constexpr int TEXT_TIME_AS = 4159;
inline constexpr int TEXT_ABOUT_TITLE = 4160;
inline constexpr int TEXT_ABOUT_PROGRAM = 4161;
inline constexpr int TEXT_ABOUT_SUPPORT = 4162;
inline constexpr int TEXT_ABOUT_COPYRIGHT = 4163;

// end of a download
inline constexpr int TEXT_COMPLETED = 1931;
inline constexpr int TEXT_NEW_LOGS = 1932;
inline constexpr int TEXT_CORRUPTED = 1933;
inline constexpr int TEXT_UNSTORED = 4200;
inline constexpr int TEXT_NOT_STORED = 4199;

// pairing a wrist unit with the current user
inline constexpr int TEXT_PAIR_DEVICE = 3000;
inline constexpr int TEXT_PAIR_DEVICE_PERSON = 3001;
inline constexpr int TEXT_MALE = 3002;
inline constexpr int TEXT_FEMALE = 3003;
inline constexpr int TEXT_PAIR_PROFILE_PERSON = 3004;
inline constexpr int TEXT_PAIR_ACCEPT = 3005;

// users: the placeholder entry, new-user hints, removal
inline constexpr int TEXT_NEW_USER = 1913;
inline constexpr int TEXT_NAME_HINT = 1929;
inline constexpr int TEXT_NAME_TAKEN = 1930;
inline constexpr int TEXT_REMOVE_REFUSED = 2000;
inline constexpr int TEXT_REMOVE_USER = 4185;
inline constexpr int TEXT_REMOVE_QUESTION = 4186;
inline constexpr int TEXT_NAME_TOO_LONG = 4187;
inline constexpr int TEXT_NAME_NOT_ALLOWED = 4188;

// log grid and recycle bin
inline constexpr int TEXT_GENERAL_INFO = 1819;
inline constexpr int TEXT_LAPS = 1820;
inline constexpr int TEXT_ALL_ACTIVITIES = 1822;
inline constexpr int TEXT_RECYCLE_BIN = 1823;
inline constexpr int TEXT_LOG_ANALYZE = 1824;
inline constexpr int TEXT_CONFIRM_CAPTION = 1825;
inline constexpr int TEXT_CONFIRM_RECYCLE = 1826;
inline constexpr int TEXT_CONFIRM_DELETE = 1831;
inline constexpr int TEXT_EXPORT_TITLE = 1827;
inline constexpr int TEXT_EMAIL_SUBJECT = 1829;
inline constexpr int TEXT_EXPORT_NOT_WRITTEN = 4135;
inline constexpr int TEXT_LOG_NOT_STORED = 4198;

// log details and manual logs: notes hint and range messages
inline constexpr int TEXT_NOTES_HINT = 1917;
inline constexpr int TEXT_HR_RANGE = 1807;
inline constexpr int TEXT_TRAINING_EFFECT_RANGE = 1808;
inline constexpr int TEXT_ENERGY_RANGE = 1818;
inline constexpr int TEXT_WEIGHT_RANGE = 4005;

// log print-out
inline constexpr int TEXT_YES = 1936;
inline constexpr int TEXT_NO = 1937;

// printing
inline constexpr int TEXT_NO_PRINTER = 1817;
inline constexpr int TEXT_NOT_PRINTED = 4390;
inline constexpr int TEXT_PRINTER_GONE = 4391;
inline constexpr int TEXT_NO_ANSWER = 4420;
inline constexpr int TEXT_NOTHING_SENT = 4421;
inline constexpr int TEXT_MAYBE_SENT = 4422;
inline constexpr int TEXT_SENDING_PRINT_OUT = 4423;
inline constexpr int TEXT_PAUSED = 4424;
inline constexpr int TEXT_PRINTING_UNUSABLE = 4425;
inline constexpr int TEXT_UNUSABLE_NOTHING_SENT = 4426;

// reports: styles, pie grouping and zone labels; the three styles follow one
// another, counted from TEXT_WEEKLY, and so do the five zone bars
inline constexpr int TEXT_WEEKLY = 1907;
inline constexpr int TEXT_MONTHLY = 1908;
inline constexpr int TEXT_YEARLY = 1909;
inline constexpr int TEXT_OTHER = 1918;
inline constexpr int TEXT_HR_BELOW = 1904;
inline constexpr int TEXT_HR_ABOVE = 1906;
inline constexpr int TEXT_ZONE_BAR_BELOW = 3007;
inline constexpr int TEXT_ZONE_BAR_1 = 3008;
inline constexpr int TEXT_ZONE_BAR_2 = 3009;
inline constexpr int TEXT_ZONE_BAR_3 = 3010;
inline constexpr int TEXT_ZONE_BAR_ABOVE = 3011;
inline constexpr int TEXT_REPLACE = 4197;

// upload of a log to the web service: status lines
inline constexpr int TEXT_CONNECTING = 1812;
inline constexpr int TEXT_CONNECTED = 1810;
inline constexpr int TEXT_SENDING = 1811;
inline constexpr int TEXT_CONNECTION_FAILED = 1809;
inline constexpr int TEXT_TRANSFERRED = 1815;
inline constexpr int TEXT_LOGIN_INVALID = 1814;
inline constexpr int TEXT_SEND_FAILED = 1813;
inline constexpr int TEXT_NO_ADDRESS = 4190;
inline constexpr int TEXT_MESSAGE_NOT_WRITTEN = 4191;
inline constexpr int TEXT_REPLY_TOO_LARGE = 4192;
inline constexpr int TEXT_UPLOAD_STOPPED = 4193;
inline constexpr int TEXT_WORK_FILES = 4194;
inline constexpr int TEXT_REDIRECTED = 4131;
inline constexpr int TEXT_SIGN_IN_ASKED = 4132;
inline constexpr int TEXT_REPLY_MALFORMED = 4133;
inline constexpr int TEXT_REPLY_CUT_SHORT = 4134;
inline constexpr int TEXT_TIMED_OUT = 4300;
inline constexpr int TEXT_NOT_HTTP = 4301;
inline constexpr int TEXT_PROXY_SIGN_IN = 4302;
inline constexpr int TEXT_PROXY_FAILED = 4303;
inline constexpr int TEXT_BAD_ADDRESS = 4304;
inline constexpr int TEXT_NO_REPLY = 4305;
inline constexpr int TEXT_REPLY_UNREADABLE = 4306;
inline constexpr int TEXT_ERROR_ANSWER = 4307;
inline constexpr int TEXT_NOT_A_REPLY = 4308;
inline constexpr int TEXT_NO_HTTP_REPLY = 4309;
inline constexpr int TEXT_PROXY_REFUSED = 4310;
inline constexpr int TEXT_CERTIFICATE_UNKNOWN_ISSUER = 4311;
inline constexpr int TEXT_CLIENT_UNAVAILABLE = 4312;
inline constexpr int TEXT_CERTIFICATE_EXPIRED = 4313;
inline constexpr int TEXT_CERTIFICATE_NOT_YET_VALID = 4314;
inline constexpr int TEXT_CERTIFICATE_SELF_SIGNED = 4315;
inline constexpr int TEXT_CERTIFICATE_OTHER_NAME = 4316;
inline constexpr int TEXT_CERTIFICATE_UNTRUSTED = 4317;
inline constexpr int TEXT_PROXY_UNREADABLE = 4318;
inline constexpr int TEXT_PROXY_SIGN_IN_REFUSED = 4319;
inline constexpr int TEXT_TIMED_OUT_THROUGH_PROXY = 4320;
inline constexpr int TEXT_PROXY_UNUSABLE = 4321;
inline constexpr int TEXT_THE_PROXY = 4322;
inline constexpr int TEXT_PROXY_NAME_SILENT = 4323;
inline constexpr int TEXT_PROXY_CONFIGURATION_SILENT = 4324;
inline constexpr int TEXT_PROXY_CONFIGURATION_AT_SILENT = 4325;
inline constexpr int TEXT_PROXY_PORT_UNREADABLE = 4330;
inline constexpr int TEXT_PROXY_BLANK = 4331;
inline constexpr int TEXT_PROXY_ADDRESS_UNREADABLE = 4332;
inline constexpr int TEXT_PROXY_UNKNOWN = 4333;
inline constexpr int TEXT_PROXIES_UNREACHED = 4334;
inline constexpr int TEXT_WAYS_UNREACHED = 4335;
inline constexpr int TEXT_PROXY_SIGN_IN_BLANK = 4336;

// data file import
inline constexpr int TEXT_SELECT_IMPORT = 1935;
inline constexpr int TEXT_ONLY_Q5_OR_MANUAL = 4002;
inline constexpr int TEXT_LOG_EXISTS = 4003;
inline constexpr int TEXT_TOO_LARGE = 4164;
inline constexpr int TEXT_START_NOT_VALID = 4165;
inline constexpr int TEXT_FILE_NOT_WRITTEN = 4195;

// backup and restore of a user's folder
inline constexpr int TEXT_BACKUP_FILES = 1914;
inline constexpr int TEXT_IMPORT_BACKUP = 1915;
inline constexpr int TEXT_CREATE_BACKUP = 1916;
inline constexpr int TEXT_BACKUP_NOT_WRITTEN = 4166;
inline constexpr int TEXT_NOT_RESTORED = 4167;
inline constexpr int TEXT_NOT_A_BACKUP = 4168;
inline constexpr int TEXT_LEFT_OUT = 4169;
inline constexpr int TEXT_SKIPPED = 4170;
inline constexpr int TEXT_MORE_FILES = 4171;
inline constexpr int TEXT_NO_ROOM = 4172;
inline constexpr int TEXT_NAME_SHARED = 4350;

// e-mail through the desktop's mail program
inline constexpr int TEXT_NOT_HANDED = 4173;
inline constexpr int TEXT_NO_MAIL_PROGRAM_KEPT = 4370;
inline constexpr int TEXT_NO_MAIL_PROGRAM = 4380;

// help file of the main window; a path stands on a line of its own
inline constexpr int TEXT_HELP_FILE = 3006;
inline constexpr int TEXT_MISSING = 4142;
inline constexpr int TEXT_HELP_NOT_SHOWN = 4174;
inline constexpr int TEXT_REFUSED = 4404;

// why a file the program would load or open is not used; the first names the file
inline constexpr int TEXT_NOT_USED = 4403;
inline constexpr int TEXT_OTHER_OWNER = 4400;
inline constexpr int TEXT_OTHERS_WRITE = 4401;
inline constexpr int TEXT_GROUP_WRITES = 4405;
inline constexpr int TEXT_NOT_CHECKED = 4402;
inline constexpr int TEXT_NOT_READ = 4408;
inline constexpr int TEXT_NOT_THERE = 4406;
// a further place not there either, after what was said of the places before it
inline constexpr int TEXT_NOR_THERE = 4407;

// settings frame: language choice and renaming the user
inline constexpr int TEXT_LANGUAGE_SHUTDOWN = 4000;
inline constexpr int TEXT_RENAME_FAILED = 4196;

// the start of the program
inline constexpr int TEXT_DISK_FULL = 4130;
inline constexpr int TEXT_NOT_CREATED = 4410;
inline constexpr int TEXT_NOT_WRITABLE = 4411;

} // namespace Norvak
