import { useEffect, useState } from "react";

// Card grid columns by window width: one, two from 768 px, three from 1280 px.
const BREAKPOINTS = [
  { query: "(min-width: 1280px)", columns: 3 },
  { query: "(min-width: 768px)", columns: 2 },
] as const;

function currentColumns(): number {
  if (typeof window === "undefined") return 1;
  for (const { query, columns } of BREAKPOINTS) {
    const matches = typeof window.matchMedia === "function" ? window.matchMedia(query).matches : window.innerWidth >= Number(query.match(/\d+/)![0]);
    if (matches) return columns;
  }
  return 1;
}

export function useColumns(): number {
  const [columns, setColumns] = useState(currentColumns);
  useEffect(() => {
    const update = () => setColumns(currentColumns());
    window.addEventListener("resize", update);
    return () => window.removeEventListener("resize", update);
  }, []);
  return columns;
}
