#pragma once
// Where the two serial ports of the radio bus are on this machine. QUILLON_COM1 and QUILLON_COM2
// name the devices; unset or empty, they are the first two on-board UARTs.

#include <string>

namespace quillon {

// Port 1 is COM1; every other number is COM2.
std::string comPortPath(int port);

// The same choice from given environment values (nullptr when unset).
std::string comPortPathFrom(int port, const char* com1Env, const char* com2Env);

// The setting that names the device at this path: QUILLON_COM2 when the path is COM2's and not
// COM1's, QUILLON_COM1 otherwise.
std::string comPortVariable(const std::string& path);

}  // namespace quillon
