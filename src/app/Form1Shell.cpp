// Help, sample files, pointers and the row move of the file list.
#include "app/Form1.h"

namespace tessaly {

bool Form1::ShellEvent(QObject*, QEvent*) { return false; }

void Form1::PushButton12_Click() {}
void Form1::PushButton13_Click() {}

}  // namespace tessaly
