#pragma once
// Marks what libkestrune.so exports; everything else in it is hidden.

#define KESTRUNE_API __attribute__((visibility("default")))
