// Set by the page bundler from the build's switch; the test runner defines it off.
declare const VELTROX_RECOGNIZE: boolean;

/** Text and QR recognition; while off, their buttons, keys and settings do not exist. */
export const recognize: boolean = VELTROX_RECOGNIZE;
