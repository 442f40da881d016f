// Readable byte counts, the same texts the desktop program shows ("1.5K", "4.77MB").

const units = [
  { limit: 2 ** 20, divisor: 10.24, unit: 'K' },
  { limit: 2 ** 30, divisor: 10485.76, unit: 'MB' },
  { limit: 2 ** 40, divisor: 10737418.24, unit: 'GB' },
];

// Returns null for 2^40 bytes and more, which has no text.
export function getFileSize(n) {
  if (n < 1024) return `${n}Byte`;
  for (const { limit, divisor, unit } of units) {
    if (n < limit) {
      // The quotient is the size in hundredths; Math.round takes halves upwards,
      // which for these positive counts is away from zero.
      const value = Math.round(n / divisor) / 100;
      const text = String(value);
      return (text.includes('.') ? text : `${text}.0`) + unit;
    }
  }
  return null;
}
