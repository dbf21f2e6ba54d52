#include "messages/messages.h"
#include "payload/decoder.h"
#include "payload/payload.h"

int main(int, char **) {
  replace();
  return 0;
}
