#pragma once

// Linked into the tests that need it: stands in for a system that does not start a program, or
// open a file, as when it lies on a network share that stopped answering. While starts are held, a
// program started with an argument holding HANGING_START waits in its start, before it runs, and
// so does whoever starts it; a file whose path holds HANGING_READ waits in its opening. Once they
// are let go, they go on as they would have.

inline constexpr char HANGING_START[] = "hanging-start";
inline constexpr char HANGING_READ[] = "hanging-read";

// Holds such starts and openings from now on, or lets those held go on.
void hold_hanging_starts(bool held);
// How many starts and openings are held now.
int hanging_starts();
