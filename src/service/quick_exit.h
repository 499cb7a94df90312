#pragma once
// How the process ends once the main loop runs.

// From now on every exit (GLUT's on window close, the JVM's System.exit) flushes the
// standard streams and ends the process at once with the same status. Tearing freeglut
// and OpenNI down at exit could crash the process while the tracker ran.
void endProcessQuicklyAtExit();
