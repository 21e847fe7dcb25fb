// Row filters and the exports of the result list.
#include "app/Form1.h"

namespace tessaly {

void Form1::PushButton9_Click() {}
void Form1::PushButton10_Click() {}
void Form1::PushButton11_Click() {}
void Form1::PushButton17_Click() {}
void Form1::PushButton2_Click() {}
void Form1::PushButton8_Click() {}
void Form1::PushButton14_Click() {}

}  // namespace tessaly
