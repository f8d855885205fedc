// Standard input, output and error, as a program started with any of them closed
// must see them.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Run it first, before
// anything opens a file: a closed descriptor 2 would otherwise go to the next file
// opened (the serial port), and every later warning would be written to the board.
void openClosedStandardStreams();
