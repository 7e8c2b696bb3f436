// Placeholder: keyboard, mouse driver, console and backend state, filled in by the device work.
#pragma once

struct Pc;

struct DeviceState {};

// Called by RunProgram around the program body.
void StartDevices(Pc& pc);
void StopDevices(Pc& pc);
