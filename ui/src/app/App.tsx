import { Toaster } from "@/components/ui/sonner";
import { TooltipLayer } from "@/components/ui/tooltip-layer";
import { AppProvider } from "./AppProvider";
import { Window } from "./Window";

export function App() {
  return (
    <AppProvider>
      <Window />
      <Toaster />
      <TooltipLayer />
    </AppProvider>
  );
}
