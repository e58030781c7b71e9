#pragma once
// The book content's start-up and its part of the shutdown, in the order the
// program needs them: word records, book lists, the lesson directory with every
// known book file, the study record, then the client and school settings. A pane's
// (its rules installed) ends with its client style, and does nothing when its work
// folder cannot be written.
namespace vizu {

void InitBookContent();
// Saves the study record (and with it the user settings and the book list) and the
// word records.
void SaveBookContent();

}  // namespace vizu
