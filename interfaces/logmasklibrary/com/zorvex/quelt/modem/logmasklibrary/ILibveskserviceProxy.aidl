package com.zorvex.quelt.modem.logmasklibrary;

/**
 * Controls on-device modem logging: starts and stops it and applies custom trace and metric
 * log masks read from files.
 */
interface ILibveskserviceProxy {
    /** Starts modem logging with the current logging configuration. */
    void startModemLogging();

    /** Stops modem logging. */
    void stopModemLogging();

    /**
     * Reads the logging configuration from configPath and sends the trace mask of logMaskPath
     * and the metric selection of metricPath to the modem, unless the configuration names a
     * vendor default mask.
     */
    void applyLogMask(String logMaskPath, String metricPath, String configPath);

    /** Takes a text for the log buffer; the service does nothing with it and returns at once. */
    void dumpLogBuffer(String text);
}
