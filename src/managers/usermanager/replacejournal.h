#pragma once
#include "storage/userdata.h"

#include <string>
#include <vector>

namespace Norvak::Training {

// The note a replace of a log writes into the user's folder before it
// begins: the new log's id and the id of the log it replaces. A replace cut
// short leaves one of the two files outside the index; the next opening of
// the user removes that file, and no other, by this note. Its name starts
// with a full stop, so a backup never carries it.
namespace ReplaceJournal {

inline constexpr const char* FILE_NAME = ".replacing";

// Writes the note whole, or not at all; 0, or the errno of the failed step.
int begin(const std::string& userFolder, int newId, int oldId);

// The replace is over: the note goes. 0, or the errno of the failed removal.
int end(const std::string& userFolder);

// What a replace cut short left: when one log of the pair is in the index,
// the other one's file goes; when neither or both are, nothing goes, since
// no file can be told to be the stray one. The note goes afterwards.
void finishInterrupted(const std::string& userFolder, const std::vector<LogDescriptor>& index);

} // namespace ReplaceJournal
} // namespace Norvak::Training
