// A plain-text account of what the engine makes of a song file: the load
// result, every song's part texts, and the events the interpreter reads from
// them. Written in the logic's plain C++ so that the Linux tests and a DOS
// test program print the same lines for the same file.
#pragma once

// Loads `file_name` into a freshly started engine and writes the account,
// line by line, through `emit`.
void song_dump(const char* file_name, void (*emit)(const char* text));
