/*
 * Writes the two enums of an HTTP post result as readable text when a GoogleTest assertion prints
 * them. GoogleTest finds the PrintTo overloads by argument-dependent lookup, so they have to stay
 * in the namespace that declares HttpPostResult and be visible where an assertion compares these
 * values. Both map known enumerators to their names and fall back to the number; neither keeps
 * state.
 */
#pragma once
// How failure output names an HTTP post's outcome and failure, which
// GoogleTest would print as their bytes ("4-byte object <02-00 00-00>").
#include "exchange/httpclient.h"

#include <ostream>

namespace Norvak::Training {

// Each known case writes its text and returns, so only a value that matches no case reaches the
// last line, which prints its number.
inline void PrintTo(HttpPostResult::Outcome outcome, std::ostream* os) {
    switch (outcome) {
    case HttpPostResult::Outcome::Answered:
        *os << "Outcome::Answered";
        return;
    case HttpPostResult::Outcome::NetworkFailed:
        *os << "Outcome::NetworkFailed";
        return;
    case HttpPostResult::Outcome::Failed:
        *os << "Outcome::Failed";
        return;
    }
    *os << "Outcome(" << static_cast<int>(outcome) << ')';
}

inline void PrintTo(HttpPostResult::Failure failure, std::ostream* os) {
    const char* name = nullptr;
    // There is no default label, so a compiler that checks switches over enums can warn when an
    // enumerator is added without a name here.
    switch (failure) {
    case HttpPostResult::Failure::None:
        name = "None";
        break;
    case HttpPostResult::Failure::Busy:
        name = "Busy";
        break;
    case HttpPostResult::Failure::Unavailable:
        name = "Unavailable";
        break;
    case HttpPostResult::Failure::BadAddress:
        name = "BadAddress";
        break;
    case HttpPostResult::Failure::TimedOut:
        name = "TimedOut";
        break;
    case HttpPostResult::Failure::UntrustedServer:
        name = "UntrustedServer";
        break;
    case HttpPostResult::Failure::ProxySignIn:
        name = "ProxySignIn";
        break;
    case HttpPostResult::Failure::ProxySignInRefused:
        name = "ProxySignInRefused";
        break;
    case HttpPostResult::Failure::ProxyUnreadable:
        name = "ProxyUnreadable";
        break;
    case HttpPostResult::Failure::ProxyFailed:
        name = "ProxyFailed";
        break;
    case HttpPostResult::Failure::ProxyRefused:
        name = "ProxyRefused";
        break;
    case HttpPostResult::Failure::ProxyUntrusted:
        name = "ProxyUntrusted";
        break;
    case HttpPostResult::Failure::ProxyUnusable:
        name = "ProxyUnusable";
        break;
    case HttpPostResult::Failure::ReplyTooLarge:
        name = "ReplyTooLarge";
        break;
    case HttpPostResult::Failure::ReplyUnwritable:
        name = "ReplyUnwritable";
        break;
    case HttpPostResult::Failure::ReplyMalformed:
        name = "ReplyMalformed";
        break;
    case HttpPostResult::Failure::NoReply:
        name = "NoReply";
        break;
    case HttpPostResult::Failure::NotHttp:
        name = "NotHttp";
        break;
    case HttpPostResult::Failure::ReplyCutShort:
        name = "ReplyCutShort";
        break;
    case HttpPostResult::Failure::Aborted:
        name = "Aborted";
        break;
    }
    // A null name means that no case matched. TimedOut prints as "Failure::TimedOut", while an
    // unmatched value of 99 would print as "Failure(99)", so the number still reaches the report.
    if (name)
        *os << "Failure::" << name;
    else
        *os << "Failure(" << static_cast<int>(failure) << ')';
}

} // namespace Norvak::Training
