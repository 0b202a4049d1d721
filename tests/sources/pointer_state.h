#pragma once
// Where the X pointer is and which buttons it holds, as the server sees
// them: what input from the receiver really did, whatever the toolkit
// believes.
#include <QPoint>

namespace screentest {

// The pointer's root position; (-1, -1) when it could not be asked.
QPoint pointer();

// The mouse buttons held down (Button1Mask and so on); ~0u without a display.
unsigned buttonsHeld();

}  // namespace screentest
