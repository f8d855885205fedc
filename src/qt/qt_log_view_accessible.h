// What a screen reader is told of the log view: a read-only multi-line text whose text
// is the lines on screen.
#pragma once

// Makes Qt ask for this interface for every QtLogView; once is enough, more is harmless.
void installLogViewAccessible();
