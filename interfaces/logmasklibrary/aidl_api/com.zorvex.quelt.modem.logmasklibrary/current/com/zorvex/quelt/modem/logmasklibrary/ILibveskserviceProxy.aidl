package com.zorvex.quelt.modem.logmasklibrary;
interface ILibveskserviceProxy {
  void startModemLogging();
  void stopModemLogging();
  void applyLogMask(String logMaskPath, String metricPath, String configPath);
  void dumpLogBuffer(String text);
}
